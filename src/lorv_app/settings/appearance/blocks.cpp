/*
 * Builds the small controls of the page as elements made anew on each call, from values and
 * callbacks the caller passes in. The stepper is the largest: it joins two step buttons around a
 * value cell, puts a Reset button before them, and adds a spin button role when accessibility is
 * active. The switch, the font drop-down and the rule are thin wrappers that fix the look of the
 * toolkit's parts.
 */
#include "lorv_app/settings/appearance/blocks.hpp"

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/msg_ids.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/select.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/toggles.hpp"

#include <cstdlib>

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;

namespace {

constexpr float kGroupHeight = 24;
// The group's outer corner. With its border of 1, the inner edge curves at 8 - 1 = 7, which is the
// cell radius below; change the two together, or a highlighted cell no longer follows the border.
constexpr float kGroupRadius = 8;
constexpr float kCellRadius = 7;
constexpr float kValueWidth = 40;
constexpr float kSelectWidth = 220;

// One end cell of a stepper. Position 0 is the left end and 2 the right; position 1 is the value
// cell, which stepper draws itself. The action runs on a click or through the keyboard, and the
// focus handle is keyed by the button's id.
AnyElement step_button(const char* id, std::string label, int position, WindowAction action, Window& window, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    const FocusHandle focus = lorv::kit::keyed_focus(window, app, ElementId(std::string(id) + "-focus"));
    auto cell = div()
                    .id(id)
                    .flex()
                    .items_center()
                    .justify_center()
                    .h_full()
                    .p_x(rems(0.625f))
                    .text_size(rems(0.875f))
                    .cursor_pointer()
                    .hover([h = t.color(Slot::ListHoverBackground).opacity(1)](Style& s) { s.background = Fill(h); });
    // Rounds just the outer corners, so the hover and focus backgrounds stay inside the group's
    // rounded border.
    if (position == 0) cell.rounded_tl(px(kCellRadius)).rounded_bl(px(kCellRadius));
    if (position == 2) cell.rounded_tr(px(kCellRadius)).rounded_br(px(kCellRadius));
    // The left border serves as the divider to the neighbouring cell; the first cell has none
    // because the group's own border is already there.
    if (position > 0) cell.border_l(1).border_color(t.color(Slot::Border));
    // Keyboard focus is shown with the same fill as hovering, at full opacity.
    if (focus.is_focused(window)) cell.bg(t.color(Slot::ListHoverBackground).opacity(1));
    // Enter or Space steps too, from the keyboard.
    lorv::kit::pressable(cell, focus, false, [action = std::move(action)](const ClickEvent&, Window& w, App& a) { action(w, a); });
    cell.child(AnyElement(text(std::move(label))));
    return AnyElement(std::move(cell));
}

}  // namespace

// Assembles the row in drawing order: Reset, then the group of minus, value and plus. The
// callbacks are taken by value and moved into their buttons, so any further use of them must come
// before those moves.
AnyElement stepper(const StepperIds& ids, std::string value, AccessValue told, WindowAction dec, WindowAction inc, WindowAction reset,
                   Window& window, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    auto group = div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .h(px(kGroupHeight))
                     .border(1)
                     .border_color(t.color(Slot::Border))
                     .rounded(px(kGroupRadius));
    // This block has to run before the buttons are made: it copies inc, dec and value, which are
    // moved away further down. Its ids derive from the minus button's: "size-dec" gives
    // "size-dec-value" and "size-dec-value-focus", apart from the button's own "size-dec-focus".
    if (window.accessibility_active()) {
        // One control to a screen reader, named by its row, with the value
        // it shows: the focus on either step button is the control's, and
        // the client's increase and decrease step it.
        group.id(ElementId(std::string(ids.dec) + "-value"))
            .track_focus(lorv::kit::keyed_focus(window, app, ElementId(std::string(ids.dec) + "-value-focus")))
            .tab_stop(false)
            .focus_on_press(false)
            .accessible(Accessible(AccessRole::SpinButton)
                            .with_value(told.text.empty() ? AccessValue{told.current, told.min, told.max, told.step, value} : told)
                            .action("increase", inc)
                            .action("decrease", dec));
    }
    // The label is the true minus sign U+2212 rather than a hyphen.
    group.child(step_button(ids.dec, "\u2212", 0, std::move(dec), window, app));
    // The minimum width keeps the buttons from shifting while short values change, for example
    // from 9 to 10; a longer text still widens the cell.
    group.child(AnyElement(div()
                               .flex()
                               .items_center()
                               .justify_center()
                               .min_w(px(kValueWidth))
                               .p_x(rems(0.375f))
                               .h_full()
                               .border_l(1)
                               .border_color(t.color(Slot::Border))
                               .text_size(rems(0.875f))
                               .child(AnyElement(text(std::move(value))))));
    group.child(step_button(ids.inc, "+", 2, std::move(inc), window, app));
    auto row = div().flex().flex_row().items_center().gap(rems(0.75f));
    row.child(AnyElement(lorv::kit::Button(ids.reset)
                             .label(std::string(i18n::t(msg::Reset)))
                             .ghost()
                             .size(lorv::kit::ComponentSize::Small)
                             .on_click([reset = std::move(reset)](const ClickEvent&, Window& w, App& a) { reset(w, a); })));
    row.child(AnyElement(std::move(group)));
    return AnyElement(std::move(row));
}

AnyElement switch_control(std::string id, bool on, std::function<void(bool, Window&, App&)> changed) {
    return AnyElement(lorv::kit::Toggle::switch_(std::move(id)).checked(on).on_change(std::move(changed)));
}

// The callback receives a row of entries, so the caller must keep the same list to turn that
// number back into a font. An empty selection leaves no row marked as chosen.
AnyElement font_select(std::string id, std::vector<std::string> entries, std::optional<std::size_t> selected,
                       std::function<void(std::size_t, Window&, App&)> chosen) {
    return AnyElement(lorv::kit::Select(ElementId(std::move(id)), std::move(entries))
                          .selected(selected)
                          .searchable()
                          .search_placeholder(std::string(i18n::t(msg::AppearanceSearchFonts)))
                          .size(lorv::kit::ComponentSize::Small)
                          .width(kSelectWidth)
                          .on_change(std::move(chosen)));
}

AnyElement section_rule(App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    // A line one pixel high with the margin of 1.75 rem both above and below it.
    return AnyElement(div().w_full().h(px(1)).m_y(rems(1.75f)).bg(t.color(Slot::Border)));
}

}  // namespace lorv_app::settings::appearance
