/*
 * Draws switches, checkboxes and radio buttons and reports the value a press asks for.
 * `Toggle::render` puts the shape from `mark` beside the label, then adds the accessibility data
 * and, unless disabled, the press handling. `RadioGroup::render` builds one radio toggle per label
 * and adds arrow keys of its own. Nothing here changes the checked value: handlers pass the wanted
 * one to the caller, and the new look comes when the control is built again with it.
 */
#include "lorv_kit/toggles.hpp"

#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv::kit {

namespace {
// How much of the text colour an off switch's rim takes.
constexpr float kOffTrackRim = 0.22f;
}  // namespace

// Draws the shape alone, without label or handlers. On a checkbox or radio, focus only recolours
// the 1 px rim, so the mark keeps its size; the switch gets a separate ring instead.
ui::AnyElement Toggle::mark(const Theme& t, bool focused) const {
    const ui::Hsla ring = t.color(Slot::Ring);
    switch (kind_) {
        case ToggleKind::Switch: {
            // A 34 x 20 track with a 16 px thumb at its left or right end.
            auto thumb = ui::div().size(ui::px(16)).rounded_full().bg(t.fill(Slot::SwitchThumbBackground)).shadow(t.shadow_md());
            auto track = ui::div();
            // The ring stands 2 px off the track: on a track that is on, a
            // border in the ring's colour would sink into the fill.
            if (focused)
                track.child(ui::div()
                                .position_absolute()
                                .top(ui::px(-4))
                                .left(ui::px(-4))
                                .right(ui::px(-4))
                                .bottom(ui::px(-4))
                                .rounded_full()
                                .border(2)
                                .border_color(ring));
            // The ring is placed by offsets from this box, so it takes no room beside the thumb.
            // Border and padding use 2 px at each edge, which leaves 16 of the 20 px height for
            // the thumb. When checked the border turns transparent instead of going away, so the
            // thumb does not shift. A checked track takes the slider's fill: a theme that changes
            // that slot changes both controls.
            track.position_relative()
                .flex()
                .flex_none()
                .items_center()
                .w(ui::px(34))
                .h(ui::px(20))
                .p(ui::px(1))
                .rounded_full()
                .border(1)
                // An off track is drawn in a tint of the page, which a tinted
                // row (a search hit) can match: its rim, in a wash of the
                // text colour, shows it on any surface.
                .border_color(checked_ ? ui::transparent_black() : t.color(Slot::Foreground).opacity(kOffTrackRim))
                .bg(checked_ ? t.fill(Slot::SliderBackground) : t.fill(Slot::SwitchBackground))
                .when(checked_, [](ui::Div& d) { d.justify_end(); })
                .child(std::move(thumb));
            return ui::AnyElement(std::move(track));
        }
        case ToggleKind::Checkbox: {
            auto box = ui::div()
                           .flex()
                           .flex_none()
                           .items_center()
                           .justify_center()
                           .size(ui::px(16))
                           .rounded(ui::px(4))
                           .border(1)
                           .border_color(focused ? ring : checked_ ? t.fill(Slot::PrimaryBackground)
                                                                   : t.color(Slot::InputBorder))
                           .bg(checked_ ? t.fill(Slot::PrimaryBackground) : t.color(Slot::Background));
            if (checked_) box.child(Icon(IconName::Check).size(12).color(t.fill(Slot::PrimaryForeground)));
            return box;
        }
        case ToggleKind::Radio: {
            auto circle = ui::div()
                              .flex()
                              .flex_none()
                              .items_center()
                              .justify_center()
                              .size(ui::px(16))
                              .rounded_full()
                              .border(1)
                              .border_color(focused ? ring : checked_ ? t.fill(Slot::PrimaryBackground)
                                                                      : t.color(Slot::InputBorder))
                              .bg(t.color(Slot::Background));
            if (checked_) circle.child(ui::div().size(ui::px(8)).rounded_full().bg(t.fill(Slot::PrimaryBackground)));
            return circle;
        }
    }
    // Each kind returns from its own case, so only a value outside the enum gets here and draws
    // nothing.
    return {};
}

ui::AnyElement Toggle::render(ui::Window& window, ui::App& app) {
    const Theme& t = Theme::of(app);
    ui::FocusHandle focus = keyed_focus(window, app, id_);
    auto row = ui::div().id(id_).flex().flex_none().items_center().gap(ui::px(8)).text_sm().text_color(t.color(Slot::Foreground));
    row.child(mark(t, focus.is_focused(window)));
    if (!label_.empty()) row.child(ui::text(label_));
    if (window.accessibility_active()) {
        // Indexed by the number of `kind_`, so the order has to stay that of `ToggleKind`.
        constexpr ui::AccessRole kRoles[] = {ui::AccessRole::Switch, ui::AccessRole::CheckBox, ui::AccessRole::Radio};
        row.accessible(ui::Accessible(kRoles[static_cast<int>(kind_)], access_name_.empty() ? label_ : access_name_)
                           .state(ui::access_state::Checkable)
                           .state(ui::access_state::Checked, checked_)
                           .state(ui::access_state::Disabled, disabled_));
    }
    // A disabled toggle leaves here: faded and described to a screen reader, but without pointer
    // cursor or press handling.
    if (disabled_) return row.opacity(0.5f);
    row.cursor_pointer();
    ClickHandler click;
    if (on_change_) {
        // Fixed when the row is built: a checked switch asks for false, while a checked radio asks
        // for true again.
        bool next = kind_ == ToggleKind::Radio ? true : !checked_;
        click = [f = on_change_, next](const ui::ClickEvent&, ui::Window& w, ui::App& a) { f(next, w, a); };
    }
    pressable(row, focus, false, std::move(click));
    return row;
}

ui::AnyElement RadioGroup::render(ui::Window&, ui::App&) {
    auto group = ui::div().id(id_).flex().gap(ui::px(horizontal_ ? 16 : 8));
    if (!horizontal_) group.flex_col();
    const std::size_t n = options_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // An empty `selected_` equals no index, so none of the radios is checked then.
        Toggle r = Toggle::radio(ui::ElementId("radio", i)).label(options_[i]).checked(selected_ == i);
        // The bool is dropped because a radio only asks for true; the caller needs the index.
        if (on_change_) r.on_change([f = on_change_, i](bool, ui::Window& w, ui::App& a) { f(i, w, a); });
        group.child(std::move(r));
    }
    if (on_change_ && n > 0) {
        std::optional<std::size_t> current = selected_;
        auto f = on_change_;
        group.on_key_down([f, current, n, horizontal = horizontal_](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
            const auto& k = e.keystroke;
            // Keys with a modifier, like keys that give no step, return before `stop_propagation`
            // and stay available to other handlers.
            if (k.modifiers.any()) return;
            int step = 0;
            if (k.key == "down" || (horizontal && k.key == "right"))
                step = 1;
            else if (k.key == "up" || (horizontal && k.key == "left"))
                step = -1;
            if (!step) return;
            // With nothing selected, a step down starts from the last option and so lands on the
            // first; a step up starts from the first and lands on the last.
            std::size_t from = current.value_or(step > 0 ? n - 1 : 0);
            // `n` is added to the step before the cast so that a step of -1 never becomes a huge
            // unsigned number, and the remainder wraps at both ends. With 3 options, up from 0
            // gives (0 + 3 + 2) % 3 = 2 and down from 2 gives (2 + 3 + 4) % 3 = 0.
            std::size_t next = (from + n + static_cast<std::size_t>(step + static_cast<int>(n))) % n;
            a.stop_propagation();
            f(next, w, a);
        });
    }
    return group;
}

}  // namespace lorv::kit
