/*
 * Turns the theme and the emulator's cells into the colours a frame paints with. theme_inputs
 * copies the application's records into a plain value, colour_context derives the frame's colours
 * from it, and colour_table prepares the indexed colours; snapshot_cell then resolves each cell
 * against both results. Fading toward the backdrop is applied here to the derived painting
 * colours, while cells are resolved from the unfaded defaults. The caches are thread-local and
 * hold one entry each, so a result is reused only while consecutive calls ask for the same thing.
 */
#include "lorv_app/terminal/grid/colours.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::terminal::grid {

namespace theme = lorv_app::theme;

namespace {

constexpr Rgb kFallbackAccent = 0x4A4339;
// Serves twice: as the alpha of faint text, and in dim_fg as the mixing share that predicts the
// opaque colour this alpha gives over the background.
constexpr float kFaintAlpha = 0.66f;

Rgb mix_half(Rgb a, Rgb b) { return theme::blend(a, b, 0.5f); }

// Drops the alpha; a caller that needs it reads it from the Hsla.
RgbF to_rgbf(Hsla c) {
    const auto rgba = c.to_rgba();
    return {rgba.r / 255.f, rgba.g / 255.f, rgba.b / 255.f};
}

// A colour value of the emulator as a byte colour. Named colours other
// than the palette's (foreground, background, cursor) resolve to the theme.
Rgb resolve(lorv_vt::Color c, const ColourTable& table, const ColourContext& cx, bool& explicit_colour) {
    // Direct RGB and indices 0 to 255 count as explicit, even when their value equals the theme's
    // own. Of the remaining indices only kBackground gives the background; the others fall to the
    // foreground.
    explicit_colour = true;
    if (c.is_rgb()) return theme::rgb_of(c.r(), c.g(), c.b());
    const std::uint16_t index = c.index();
    if (index < 256) return table[index];
    explicit_colour = false;
    return index == lorv_vt::Color::kBackground ? cx.default_bg : cx.default_fg;
}

// One-entry caches of the byte-to-painting conversion: a row mostly repeats
// one or two colours.
struct PaintingCache {
    // The start value has its top byte set, unlike a packed 24-bit colour, so the first call
    // converts even for white (0xFFFFFF).
    Rgb rgb = 0xFFFFFFFFu;
    Hsla hsla;
    Hsla get(Rgb c) {
        if (c != rgb) {
            rgb = c;
            hsla = theme::to_hsla(c, 1);
        }
        return hsla;
    }
};
thread_local PaintingCache tl_fg_cache;
// Kept apart from the text's cache: snapshot_cell asks for a text and a background colour in turn,
// and in one shared entry they would evict each other.
thread_local PaintingCache tl_bg_cache;

struct DimCache {
    bool filled = false;
    Rgb text = 0, background = 0;
    DimAnswer answer;
    std::uint64_t computed = 0;
};
thread_local DimCache tl_dim;

}  // namespace

Rgb rgb_of(lorv_vt::Rgb c) { return theme::rgb_of(c.r, c.g, c.b); }
Hsla painting(Rgb c, float alpha) { return theme::to_hsla(c, alpha); }

ThemeInputs theme_inputs(lorv::ui::App& app) {
    ThemeInputs in;
    const auto& kit = lorv::kit::Theme::of(app);
    in.foreground = kit.color(lorv::kit::Slot::Foreground);
    in.background = kit.color(lorv::kit::Slot::Background);
    in.cursor = kit.color(lorv::kit::Slot::Caret);
    if (const auto* a = app.try_global<theme::ActiveAccent>()) in.accent = a->accent;
    if (const auto* p = app.try_global<theme::ActivePalette>()) in.palette_extra = theme::rgb_of(p->neutral_tint);
    if (const auto* c = app.try_global<lorv_app::config::Config>()) in.legible = c->theme_legible_palette;
    if (const auto* b = app.try_global<theme::ActiveBackground>()) {
        ThemeInputs::Backdrop d;
        d.opacity = b->opacity;
        std::visit(
            [&](const auto& fill) {
                using F = std::decay_t<decltype(fill)>;
                // The last branch takes whatever is neither Solid nor Vertical, so a further fill
                // type needs left and right members or a branch of its own.
                if constexpr (std::is_same_v<F, theme::Solid>) {
                    d.colour = fill.color;
                } else if constexpr (std::is_same_v<F, theme::Vertical>) {
                    d.colour = fill.top;
                    d.second = fill.bottom;
                } else {
                    d.colour = fill.left;
                    d.second = fill.right;
                }
            },
            b->fill);
        in.backdrop = d;
    }
    return in;
}

namespace {

ColourContext work_out_colours(const ThemeInputs& in, float dim, RgbF& target) {
    ColourContext cx;
    cx.foreground = in.foreground;
    cx.background = in.background;
    cx.cursor = in.cursor;
    cx.default_fg = theme::from_hsla(in.foreground);
    cx.default_bg = theme::from_hsla(in.background);
    const Rgb accent = in.accent.value_or(in.palette_extra.value_or(kFallbackAccent));
    // Search tints grow stronger with the theme's own contrast, within limits. At a contrast of
    // 21, t is 7 clamped to 3.2 and other matches get 1 + 2.2 × 0.55 = 2.21; at 4.5, t is 1.9 and
    // they get about 1.5. The current match thus gets the higher value.
    const float t = std::clamp(theme::contrast(cx.default_fg, cx.default_bg) / 3.f, 1.9f, 3.2f);
    cx.match = painting(theme::wash(cx.default_bg, accent, 1 + (t - 1) * 0.55f));
    cx.current_match = painting(theme::wash(cx.default_bg, accent, t));
    cx.selection = in.foreground.with_alpha(0.24f);
    cx.legible = in.legible;

    // A dim factor that is not finite means no fading; NaN would otherwise pass through the clamp.
    const float f = std::isfinite(dim) ? std::clamp(dim, 0.f, 1.f) : 1.f;
    if (in.backdrop) {
        const Rgb c = in.backdrop->second ? mix_half(in.backdrop->colour, *in.backdrop->second) : in.backdrop->colour;
        // The target is weighted by the opacity, as if laid over black: a channel of 128 at
        // opacity 0.5 becomes about 0.25.
        const float opacity = in.backdrop->opacity.value_or(1.f);
        target = {theme::red(c) / 255.f * opacity, theme::green(c) / 255.f * opacity, theme::blue(c) / 255.f * opacity};
    } else {
        const RgbF bg = to_rgbf(in.background);
        const float a = in.background.a;
        target = {bg.r * a, bg.g * a, bg.b * a};
    }
    if (f < 1) {
        // default_fg and default_bg are left out on purpose of the blend: dim_fg measures contrast
        // on colours resolved from them. Alpha survives the blend, so the selection stays at 0.24.
        for (Hsla* c : {&cx.foreground, &cx.background, &cx.cursor, &cx.selection, &cx.match, &cx.current_match})
            *c = blend_toward(*c, target, f);
    }
    return cx;
}

}  // namespace

ColourContext colour_context(const ThemeInputs& in, float dim, RgbF& target) {
    // Worked out again only when what they come from changed: the contrast
    // searches take longer than the rest of a key's echo.
    struct Last {
        std::optional<ThemeInputs> in;
        float dim = 0;
        ColourContext cx;
        RgbF target;
    };
    thread_local Last last;
    // The key is `in` and `dim` alone, so work_out_colours must depend on nothing else, or a stale
    // context would be returned.
    if (!last.in || !(*last.in == in) || !(last.dim == dim)) {
        last.cx = work_out_colours(in, dim, last.target);
        last.in = in;
        last.dim = dim;
    }
    // Set on a cache hit too, since each caller passes its own variable.
    target = last.target;
    return last.cx;
}

ColourTable colour_table(lorv::ui::App& app, const std::array<lorv_vt::Rgb, 256>& session) {
    ColourTable table;
    for (std::size_t i = 0; i < 256; ++i) table[i] = rgb_of(session[i]);
    if (const auto* p = app.try_global<theme::ActivePalette>())
        for (std::size_t i = 0; i < 16; ++i) table[i] = theme::rgb_of(p->ansi[i]);
    return table;
}

Hsla blend_toward(Hsla colour, RgbF target, float f) {
    const RgbF c = to_rgbf(colour);
    // With f = 0.75, a channel of 0.8 and a target of 0.2 give 0.65, which is then rounded to a
    // byte.
    auto mix = [f](float a, float b) { return theme::unit_to_byte(f * a + (1 - f) * b); };
    return theme::to_hsla(theme::rgb_of(mix(c.r, target.r), mix(c.g, target.g), mix(c.b, target.b)), colour.a);
}

DimAnswer dim_fg(Rgb text, Rgb background) {
    auto& cache = tl_dim;
    if (cache.filled && cache.text == text && cache.background == background) return cache.answer;
    ++cache.computed;
    DimAnswer answer;
    // On darker backgrounds the default answer stands and the text keeps its colour at
    // kFaintAlpha.
    if (theme::luminance(background) >= 0.5f) {
        auto fade = [](std::uint8_t b, std::uint8_t t) {
            return std::uint8_t(std::clamp(std::round(b + (float(t) - float(b)) * kFaintAlpha), 0.f, 255.f));
        };
        const Rgb faded = theme::rgb_of(fade(theme::red(background), theme::red(text)),
                                        fade(theme::green(background), theme::green(text)),
                                        fade(theme::blue(background), theme::blue(text)));
        // Capped by the text's own contrast, so that the search between the faded colour and the
        // full text colour has an end that meets the target. Text that starts below 4.5 is
        // therefore brought back to its own contrast, not beyond.
        const float target = std::min(theme::contrast(text, background), 4.5f);
        if (theme::contrast(faded, background) < target)
            answer = {false, theme::bisect_contrast(faded, text, background, target)};
    }
    // The whole entry is replaced, so the running count has to be carried over.
    cache = {true, text, background, answer, cache.computed};
    return answer;
}

std::uint64_t dim_fg_computations() { return tl_dim.computed; }

bool in_selection(const lorv_vt::SelectionRange& range, int line, int column) {
    if (line < range.start.line || line > range.end.line) return false;
    const bool block = range.is_block;
    if ((block || line == range.start.line) && column < range.start.col) return false;
    if ((block || line == range.end.line) && column > range.end.col) return false;
    return true;
}

RenderCell snapshot_cell(const lorv_vt::Cell& cell, const lorv_vt::CellExtra* extra, int column, int line,
                         const ColourTable& table, const ColourContext& cx,
                         const std::optional<lorv_vt::SelectionRange>& selection) {
    RenderCell out;
    if (cell.has(lorv_vt::SPACER) || cell.has(lorv_vt::LEADING_SPACER)) {
        // A spacer leaves here without colours or a selection mark of its own.
        out.spacer = true;
        return out;
    }
    bool fg_explicit = false, bg_explicit = false;
    const Rgb fg = resolve(cell.fg_color(), table, cx, fg_explicit);
    const Rgb bg = resolve(cell.bg_color(), table, cx, bg_explicit);
    const bool inverse = cell.has(lorv_vt::INVERSE);
    const Rgb text = inverse || cell.has(lorv_vt::HIDDEN) ? bg : fg;
    const Rgb back = inverse ? fg : bg;

    out.ch = cell.ch();
    // A tab is kept in the cell it started from and shown as a blank.
    if (out.ch == U'\t') out.ch = U' ';
    if (extra && !extra->zerowidth.empty()) out.zerowidth = extra->zerowidth;
    out.fg = tl_fg_cache.get(text);
    out.bg = tl_bg_cache.get(back);
    out.underline = std::uint8_t(cell.underline());
    // An inverted cell counts as having its own background even with default colours, because what
    // lies behind its text is then the foreground colour.
    out.own_bg = bg_explicit || inverse;
    if (extra && extra->has_underline_color) {
        bool unused = false;
        out.underline_color = painting(resolve(extra->underline_color, table, cx, unused));
    }
    if (selection) out.selected = in_selection(*selection, line, column);
    out.bold = cell.has(lorv_vt::BOLD);
    out.italic = cell.has(lorv_vt::ITALIC);
    out.strikeout = cell.has(lorv_vt::STRIKE);
    if (cell.has(lorv_vt::DIM)) {
        if (!cx.legible) {
            out.fg.a = kFaintAlpha;
        } else {
            // Judged on the colours after inversion. Only out.fg changes, which is a copy, so the
            // cached conversion keeps its full alpha for the next cell.
            const DimAnswer d = dim_fg(text, back);
            if (d.keep_alpha)
                out.fg.a = kFaintAlpha;
            else
                out.fg = painting(d.colour);
        }
    }
    return out;
}

}  // namespace lorv_app::terminal::grid
