/*
 * Computes the colour sets that views read while painting from a theme's neutrals and its sixteen
 * ANSI colours. The derive functions are pure and return values for the caller to store;
 * scrim_fill reads the stored Surfaces back. Tints move a surface toward the text, while inks move
 * the text toward the surface, both by bisect_contrast.
 */
#include "lorv_app/theme/derived.hpp"

#include <algorithm>

namespace lorv_app::theme {

// The surface is also the background measured against, so contrast starts at 1 and rises. If the
// text itself can't reach the target, the text colour is returned.
Rgb tint(Rgb surface, Rgb text, float target) { return bisect_contrast(surface, text, surface, target); }

Surfaces derive_surfaces(const Theme& theme) {
    const Neutrals n = theme.neutrals();
    const Rgb base = n.base, text = n.text;
    Surfaces s{};
    // A white base gives 255 - 255 * 0.82 = 45.9, so each channel becomes 46.
    s.scrim = blend(base, kBlack, 0.82f);
    s.scrim_opacity = theme.dark ? 0.55f : 0.3f;
    s.base = base;
    s.base_tint_118 = tint(base, text, 1.18f);
    s.base_tint_130 = tint(base, text, 1.3f);
    s.base_tint_155 = tint(base, text, 1.55f);
    s.base_tint_170 = tint(base, text, 1.7f);
    // Here contrast falls as the text fades into the base, so the result lands at or just under
    // 4.6. Text that starts below 4.6 stays practically as it is.
    s.base_ink = bisect_contrast(text, base, base, 4.6f);
    // Needs base_tint_130 and base_ink, so it must come after both.
    s.base_stepped_ink = stepped_ink(s.base_tint_130, base, text, s.base_ink);
    s.surface3 = n.surface3;
    s.surface3_tint_118 = tint(n.surface3, text, 1.18f);
    s.surface3_tint_150 = tint(n.surface3, text, 1.5f);
    s.surface3_tint_175 = tint(n.surface3, text, 1.75f);
    s.surface3_tint_192 = tint(n.surface3, text, 1.92f);
    s.surface3_ink = n.strong_ink;
    s.surface3_stepped_ink = stepped_ink(s.surface3_tint_150, n.surface3, text, n.strong_ink);
    s.surface5 = n.surface5;
    s.surface5_tint_118 = tint(n.surface5, text, 1.18f);
    s.surface5_tint_130 = tint(n.surface5, text, 1.3f);
    s.surface5_tint_155 = tint(n.surface5, text, 1.55f);
    s.surface5_tint_170 = tint(n.surface5, text, 1.7f);
    s.surface5_ink = bisect_contrast(text, n.surface5, n.surface5, 4.6f);
    s.surface5_stepped_ink = stepped_ink(s.surface5_tint_130, n.surface5, text, s.surface5_ink);
    return s;
}

ActivePalette derive_palette(const Theme& theme, bool legible) {
    const Neutrals n = theme.neutrals();
    ActivePalette p;
    p.ansi = theme.ansi;
    p.neutral_tint = ansi_of(blend(n.base, n.text, 0.24f));
    if (!legible) return p;
    // Entries 0 to 7 keep the theme's colours even when legible is set.
    for (std::size_t i = 8; i < 16; ++i) {
        Rgb c = rgb_of(theme.ansi[i]);
        if (contrast(c, n.base) >= 4.5f) continue;
        c = bisect_contrast(c, n.text, n.base, 4.5f);
        // The theme's text may itself be under 4.5 on the base, so black or white is the fallback.
        if (contrast(c, n.base) < 4.5f) c = legible_ink(n.base, c, 4.5f);
        p.ansi[i] = ansi_of(c);
    }
    return p;
}

ActiveAccent derive_accent(const Theme& theme) { return {theme.neutrals().accent_ink}; }

ActiveLanes derive_lanes(const Theme& theme) {
    const Neutrals n = theme.neutrals();
    ActiveLanes l;
    // Indexes into theme.ansi: lane 0 comes from entry 4, lane 5 from entry 1. The seventh lane is
    // faded text.
    const std::size_t order[] = {4, 3, 5, 2, 6, 1};
    for (std::size_t i = 0; i < 6; ++i)
        l.lanes[i] = clear_ink(n.base, theme.foreground, rgb_of(theme.ansi[order[i]]), 3.0f);
    l.lanes[6] = bisect_contrast(n.text, n.base, n.base, 4.6f);
    return l;
}

lorv::ui::Hsla scrim_fill(lorv::ui::App& app) {
    const Surfaces* s = app.try_global<Surfaces>();
    if (!s) return lorv::ui::black().with_alpha(0.3f);
    return to_hsla(s->scrim, std::clamp(s->scrim_opacity, 0.f, 1.f));
}

}  // namespace lorv_app::theme
