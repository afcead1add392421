/*
 * Reduces a theme to the colours the interface draws with. A fill of any form is judged by its
 * first colour, which decides dark or light and serves as the base of the derived palette.
 * `neutrals` settles base and text first, blends the surfaces from those two, then has `hint` and
 * `strong` fit inks to the surfaces. The palette is computed anew on each call and nothing is
 * cached.
 */
#include "lorv_app/theme/theme.hpp"

#include <algorithm>
#include <cctype>

namespace lorv_app::theme {

Rgb first_colour(const Fill& fill) {
    if (auto* s = std::get_if<Solid>(&fill)) return s->color;
    if (auto* v = std::get_if<Vertical>(&fill)) return v->top;
    return std::get<Horizontal>(fill).left;
}

bool is_dark(const Fill& fill) { return luminance(first_colour(fill)) < 0.5f; }

AnsiColour ansi_of(Rgb c) { return {red(c), green(c), blue(c)}; }
Rgb rgb_of(const AnsiColour& c) { return theme::rgb_of(c[0], c[1], c[2]); }

bool Theme::editable() const {
    if (!path) return false;
    std::string ext = path->extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return ext == ".yaml" || ext == ".yml";
}

namespace {

// h = 16 % toward the text, made to reach `target` on the base and on the
// 3 % and 5 % surfaces in turn.
Rgb hint(Rgb base, Rgb text, Rgb surface3, Rgb surface5, float target) {
    Rgb h = blend(base, text, 0.16f);
    for (Rgb s : {base, surface3, surface5}) {
        if (contrast(h, s) < target) {
            h = bisect_contrast(h, text, s, target);
            // Fallback for when the bisection toward the text ends short of the target. The
            // adjusted ink is carried into the next surface's check.
            if (contrast(h, s) < target) h = legible_ink(s, h, target);
        }
    }
    return h;
}

Rgb strong(Rgb base, Rgb text, Rgb surface3) {
    Rgb x = blend(text, base, 0.1f);
    if (contrast(x, surface3) < 7) {
        x = bisect_contrast(x, text, surface3, 7);
        if (contrast(x, surface3) < 7) x = legible_ink(surface3, x, 7);
    }
    // Keeps strong ink from matching the text's own contrast. A text contrast of 14 gives a cap of
    // 10; a text contrast of 8 gives 5.7, which is raised to 7, and then no cap applies.
    float cap = std::max(contrast(text, surface3) / 1.4f, 7.f);
    if (cap > 7 && contrast(x, surface3) > cap) x = bisect_contrast(x, surface3, surface3, cap);
    return x;
}

}  // namespace

Neutrals Theme::neutrals() const {
    Neutrals n{};
    n.base = first_colour(background);
    n.text = legible_foreground(n.base, foreground);
    n.surface3 = blend(n.base, n.text, 0.03f);
    n.surface5 = blend(n.base, n.text, 0.05f);
    n.surface6 = blend(n.base, n.text, 0.06f);
    n.surface9 = blend(n.base, n.text, 0.09f);
    n.hint_ink = hint(n.base, n.text, n.surface3, n.surface5, 1.5f);
    n.faint_ink = hint(n.base, n.text, n.surface3, n.surface5, 1.2f);
    n.dim_ink = bisect_contrast(n.text, n.base, n.base, 4.6f);
    n.caret_ink = legible_ink(n.base, cursor.value_or(accent), 3.0f);
    n.selection = selection.value_or(blend(n.base, n.text, 0.2f));
    n.strong_ink = strong(n.base, n.text, n.surface3);
    n.accent_ink = legible_ink(n.base, accent, 3.0f);
    return n;
}

}  // namespace lorv_app::theme
