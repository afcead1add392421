/*
 * Lays the caller's children out in one row and turns a press followed by movement into a window
 * move. The press, release and move handlers share one `MoveArm`, held by the window under a key,
 * so what a press sets is still there when a later event reads it. `render` moves the children
 * out, so a bar is good for one render.
 */
#include "lorv_kit/title_bar.hpp"

#include "lorv_kit/theme.hpp"

namespace lorv::kit {

namespace {
struct MoveArm {
    bool armed = false;
};
}  // namespace

ui::AnyElement TitleBar::render(ui::Window& window, ui::App& app) {
    const Theme& t = Theme::of(app);
    auto arm = window.use_keyed_state<MoveArm>("title-bar-move", app, [](ui::App&) { return MoveArm{}; });
    auto bar = ui::div()
                   .id("title-bar")
                   .flex()
                   .flex_none()
                   .items_center()
                   .w_full()
                   .h(ui::px(kTitleBarHeight))
                   .pl(ui::px(padding_left_))
                   .pr(ui::px(8))
                   .gap(ui::px(8))
                   .border_b(1)
                   .border_color(t.color(Slot::TitleBarBorder))
                   .bg(t.color(Slot::TitleBarBackground))
                   .text_color(t.color(Slot::Foreground))
                   .text_sm();
    bar.on_mouse_down(ui::MouseButton::Left, [arm](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
        // The second press of a double click must not leave the bar armed, or the next small
        // movement would also start a move.
        if (e.click_count == 2) {
            w.titlebar_double_click();
            arm.update(a, [](MoveArm& m, ui::Context<MoveArm>&) { m.armed = false; });
            return;
        }
        arm.update(a, [](MoveArm& m, ui::Context<MoveArm>&) { m.armed = true; });
    });
    bar.on_mouse_up(ui::MouseButton::Left, [arm](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
        arm.update(a, [](MoveArm& m, ui::Context<MoveArm>&) { m.armed = false; });
    });
    bar.on_mouse_move([arm](const ui::MouseMoveEvent& e, ui::Window& w, ui::App& a) {
        const MoveArm* m = arm.read(a);
        if (!m || !m->armed) return;
        // Disarmed before the button is tested, so one press starts at most one move. If the
        // release never reached the bar, the arm is stale: the test below then finds no left
        // button and nothing moves.
        arm.update(a, [](MoveArm& s, ui::Context<MoveArm>&) { s.armed = false; });
        if (e.pressed_button == ui::MouseButton::Left) w.start_window_move();
    });
    for (auto& c : children_) bar.child(std::move(c));
    return bar;
}

}  // namespace lorv::kit
