#pragma once
// Small pieces the switcher's cards share: a repaint of the window, the
// look of a list row, and the column of a machine banner.

#include <string>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::switcher {

inline void repaint(lorv::ui::App& app, lorv::ui::WindowId window) {
    if (lorv::ui::Window* w = app.window(window)) w->refresh();
}

inline std::string txt(lorv_app::i18n::L10nKey id) { return std::string(lorv_app::i18n::t(id)); }

// A row of the overlay's lists: at least 32 px high, rounded, the hover
// surface under the pointer and the selected surface when selected. A
// screen reader hears `name` and `description` where given, else the texts
// the row draws.
inline lorv::ui::Div list_row(lorv::ui::ElementId id, const lorv::kit::Theme& t, bool selected, std::string name = {},
                              std::string description = {}) {
    using namespace lorv::ui;
    auto row = div()
                   .id(std::move(id))
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(px(8))
                   .min_h(px(32))
                   .p_y(px(4))
                   .p_x(px(8))
                   .rounded(px(6))
                   .overflow_hidden()
                   .cursor_pointer()
                   .hover([bg = t.color(lorv::kit::Slot::ListHoverBackground)](Style& st) { st.background = bg; });
    if (selected) row.bg(t.color(lorv::kit::Slot::ListActiveBackground));
    // The selected row is where the keys are.
    row.accessible(Accessible(AccessRole::ListItem, std::move(name))
                       .describe(std::move(description))
                       .state(access_state::Selected | access_state::Current, selected));
    return row;
}

// A banner under the lists: a column with a rule above it.
inline lorv::ui::Div banner_column(lorv::ui::Hsla rule, float gap) {
    using namespace lorv::ui;
    return div().flex().flex_col().p_y(px(8)).p_x(px(12)).gap(px(gap)).border_t(1).border_color(rule);
}

// The floating card of a page, `width` wide.
inline lorv::ui::Div card_box(const lorv::kit::Theme& t, float width) {
    using namespace lorv::ui;
    return div()
        .flex()
        .flex_col()
        .w(px(width))
        .bg(t.color(lorv::kit::Slot::PopoverBackground))
        .border(1)
        .border_color(t.color(lorv::kit::Slot::Border))
        .rounded(px(10))
        .shadow(t.shadow_xl())
        .overflow_hidden();
}

inline std::string value_of(lorv::ui::App& app, const lorv::ui::Entity<lorv::kit::TextInput>& input) {
    const lorv::kit::TextInput* t = input.read(app);
    return t ? t->value() : std::string();
}

// The frame of a form's one-line field.
inline lorv::ui::Div field_box(const lorv::kit::Theme& t) {
    using namespace lorv::ui;
    return div()
        .flex()
        .flex_row()
        .items_center()
        .flex_grow(1)
        .min_w(px(0))
        .p_x(px(8))
        .gap(px(6))
        .h(px(30))
        .rounded(px(6))
        .border(1)
        .border_color(t.color(lorv::kit::Slot::Border));
}

}  // namespace lorv_app::switcher
