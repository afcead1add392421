/*
 * Collects the theme's colours into one Look and builds the small pieces the tab's views share.
 * look_of reads the theme anew at each call, and the chip, badge and empty message are styled from
 * its result, so nothing is cached here. hover_strip and scm_tile each stop a pointer event, which
 * keeps the use of a button from also acting on the row that holds it.
 */
#include "lorv_app/scm/tab/look.hpp"

#include <cmath>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/scm/msg_ids.hpp"
#include "lorv_app/theme/colour.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::scm::tab {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace th = lorv_app::theme;
namespace msg = lorv_app::i18n::msg;

namespace {

// Halfway between two colours, channel by channel, rounded half away from zero.
th::Rgb halfway(th::Rgb a, th::Rgb b) {
    th::Rgb out = 0;
    for (int shift : {16, 8, 0}) {
        // Signed values, so that the difference can be negative. Channels 16 and 21 meet at 18.5
        // and give 19, in either order.
        const int x = int((a >> shift) & 0xff), y = int((b >> shift) & 0xff);
        const int m = int(std::lround(double(x) + double(y - x) / 2.0));
        out |= th::Rgb(m & 0xff) << shift;
    }
    return out;
}

}  // namespace

Look look_of(App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    Look l;
    l.foreground = t.color(Slot::Foreground);
    l.muted = t.color(Slot::MutedForeground);
    l.accent = t.color(Slot::AccentForeground);
    l.success = t.color(Slot::BaseGreen);
    l.warning = t.color(Slot::BaseYellow);
    l.info = t.color(Slot::BaseBlue);
    l.danger = t.color(Slot::BaseRed);
    l.border = t.color(Slot::Border);
    l.transparent = Hsla{0, 0, 0, 0};
    l.mono = t.mono_font_family;
    th::Rgb row = th::from_hsla(t.color(Slot::SecondaryBackground)), hover = th::from_hsla(t.color(Slot::ListHoverBackground)),
            selected = th::from_hsla(t.color(Slot::ListActiveBackground));
    // The theme's own slots are the fallback; the derived surfaces, when present, replace all
    // three colours together so that they stay one set of shades.
    if (const auto* s = app.try_global<th::Surfaces>()) {
        row = s->base_tint_118;
        hover = s->base_tint_130;
        selected = s->base_tint_155;
    }
    l.row = th::to_hsla(row);
    l.hover = th::to_hsla(hover);
    l.selected = th::to_hsla(selected);
    // Mixed after the replacement above, so that it lies between the row and hover colours really
    // in use.
    l.mid = th::to_hsla(halfway(row, hover));
    return l;
}

Hsla tone_colour(Tone tone, const Look& l) {
    switch (tone) {
        case Tone::Success: return l.success;
        case Tone::Warning: return l.warning;
        case Tone::Info: return l.info;
        case Tone::Muted: return l.muted;
        case Tone::Danger: return l.danger;
    }
    return l.foreground;
}

AnyElement scm_tile(ElementId id, std::string icon, std::string tooltip, bool enabled,
                    std::function<void(Window&, App&)> on_click, App&) {
    // A disabled tile says why it cannot be used instead of what it would do.
    if (!enabled) tooltip = std::string(i18n::t(msg::ScmReadOnlyPath));
    return AnyElement(lorv::kit::Button(std::move(id)).icon(std::move(icon)).width(18).height(18).custom_size(12).ghost().disabled(!enabled).tooltip(std::move(tooltip)).on_click([f = std::move(on_click)](const ClickEvent&, Window& w, App& a) {
        // The tile sits inside a clickable row or header, which would otherwise open its diff or
        // fold on the same click.
        a.stop_propagation();
        // Calling an empty std::function throws, so a tile without an action is let through
        // quietly.
        if (f) f(w, a);
    }));
}

AnyElement chip(std::string text, Hsla background, Hsla colour, const Look& l, float weight) {
    return AnyElement(div().flex_none().pt(px(1.5f)).pb(px(1.5f)).p_x(px(5)).rounded(px(4)).bg(background).text_size(rems(0.6875f)).text_color(colour).font_family(l.mono).font_weight(weight).truncate().child(std::move(text)));
}

AnyElement letter_badge(char letter, Hsla colour, const Look& l) {
    // The fixed width lines up the file names whatever the letter.
    return AnyElement(div().flex_none().w(px(12)).text_size(rems(0.75f)).font_weight(700).font_family(l.mono).text_color(colour).child(std::string(1, letter)));
}

AnyElement empty_state(std::string message, std::optional<std::string> detail, const Look& l) {
    auto col = div().flex().flex_col().p_y(px(12)).p_x(px(12)).gap(px(3)).text_color(l.muted).child(div().text_size(rems(0.875f)).child(std::move(message)));
    if (detail) col.child(div().text_size(rems(0.75f)).text_color(l.muted.opacity(0.75f)).whitespace_normal().child(std::move(*detail)));
    return AnyElement(std::move(col));
}

// The group must be the id the row passes to its own group call, or the strip never shows on
// hover. It is placed absolutely, so the row also has to be the positioned parent.
Div hover_strip(std::string group, Hsla background) {
    auto strip = div().position_absolute().top(px(0)).bottom(px(0)).right(px(2)).flex().flex_row().items_center().gap(px(1)).p_x(px(2)).rounded(px(4)).bg(background).opacity(0);
    // Drawn see-through rather than left out: an element left out of the
    // paint could not take the group's hover. A pointer over the strip is
    // over its row, so the strip shows whenever it can be pressed.
    strip.group_hover(std::move(group), [](Style& s) { s.opacity = 1; });
    // Covers the gaps between the tiles too, so a left press anywhere on the strip stays off the
    // row.
    strip.on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); });
    return strip;
}

}  // namespace lorv_app::scm::tab
