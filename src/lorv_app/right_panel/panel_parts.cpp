/*
 * Small building blocks shared by the panel's sections: an empty-state text, a section heading, a
 * chip, and a strip of buttons that appears on hover. Colours and fonts come from the theme or the
 * caller. A strip and its row work together through a common group name, and the buttons go inside
 * the strip.
 */
#include "lorv_app/right_panel/panel_parts.hpp"

#include <unicode/unistr.h>

#include "lorv_kit/button.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::right_panel {

using namespace lorv::ui;
using lorv::kit::Slot;

namespace {
std::string upper(const std::string& s) {
    std::string out;
    // ICU maps the whole text and not single bytes, so accented letters change too and the length
    // may grow: "ß" becomes "SS".
    icu::UnicodeString::fromUTF8(s).toUpper().toUTF8String(out);
    return out;
}
}  // namespace

AnyElement panel_empty(std::string title, std::optional<std::string> detail, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla muted = t.color(Slot::MutedForeground);
    auto col = div().flex().flex_col().pt(px(4)).pb(px(4)).p_x(px(12)).gap(px(3)).text_color(muted).child(div().text_size(rems(0.875f)).child(std::move(title)));
    if (detail) col.child(div().text_size(rems(0.75f)).text_color(muted.opacity(0.75f)).child(std::move(*detail)));
    return AnyElement(std::move(col));
}

AnyElement panel_subtitle(std::string label, bool top_border, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    auto row = div().flex().flex_row().items_center().flex_none().pl(px(12)).pr(px(12)).pb(px(4)).pt(px(top_border ? 12 : 10)).text_size(rems(0.6875f)).font_weight(600).text_color(t.color(Slot::MutedForeground)).child(upper(label));
    // A bordered heading stands further off from the section above: 6 px margin, 1 px line and 12
    // px padding, against 10 px of padding without a border.
    if (top_border) row.mt(px(6)).border_t(1).border_color(t.color(Slot::Border));
    return AnyElement(std::move(row));
}

AnyElement info_chip(std::string text, Hsla background, Hsla color, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    return AnyElement(div().flex_none().pt(px(1.5f)).pb(px(1.5f)).p_x(px(5)).rounded(px(4)).bg(background).text_size(rems(0.6875f)).text_color(color).font_family(t.mono_font_family).child(std::move(text)));
}

// Lies over the row's right end and takes no room in its layout, so the row must be
// `position_relative` and carry the same group name. The background hides the text beneath.
Div action_strip(std::string group, Hsla background) {
    auto strip = div().position_absolute().top(px(0)).bottom(px(0)).right(px(4)).flex().flex_row().items_center().gap(px(1)).bg(background).invisible();
    strip.group_hover(std::move(group), [](Style& s) { s.visible = true; });
    // A press between the buttons stays in the strip and does not count as a press on the row.
    strip.on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); });
    return strip;
}

AnyElement strip_button(ElementId id, std::string icon, std::string tooltip, std::function<void(App&)> on_click, App&) {
    return AnyElement(lorv::kit::Button(std::move(id)).icon(std::move(icon)).width(18).height(18).custom_size(12).ghost().tooltip(std::move(tooltip)).on_click([on_click = std::move(on_click)](const ClickEvent&, Window&, App& a) {
        // Stopped before the action runs, so that a click on the button does not also reach the
        // row behind it.
        a.stop_propagation();
        on_click(a);
    }));
}

}  // namespace lorv_app::right_panel
