/*
 * Draws a trigger and, while open, a panel anchored below it. The open flag, the focus handles and
 * the last painted bounds live in a keyed PopoverState that outlasts the element, which is rebuilt
 * on each render. Clicks, keys, Cancel and outside presses all go through PopoverHandle::set_open,
 * which flips the flag, moves the focus and then reports the change.
 */
#include "lorv_kit/popover.hpp"

#include "lorv_kit/actions.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv::kit {

namespace {
constexpr float kGap = 4;
}

ui::Div panel(ui::App& app) {
    const Theme& t = Theme::of(app);
    return ui::div()
        .flex_col()
        .rounded(ui::px(t.radius + 2))
        .border(1)
        .border_color(t.color(Slot::Border))
        .bg(t.color(Slot::PopoverBackground))
        .text_color(t.color(Slot::PopoverForeground))
        .font_family(t.font_family)
        .text_size(ui::rems(0.875f))
        .shadow(t.shadow_lg());
}

// For a trigger from x = 100 to 180 with its bottom at 40, a left corner gives (100, 44) and a
// right one (180, 44).
ui::Point below(const ui::Bounds& trigger, ui::Corner anchor) {
    bool right = anchor == ui::Corner::TopRight || anchor == ui::Corner::BottomRight;
    return {right ? trigger.right() : trigger.left(), trigger.bottom() + kGap};
}

bool PopoverHandle::is_open(ui::App& app) const {
    auto e = state_.upgrade();
    const PopoverState* s = e ? e->read(app) : nullptr;
    return s && s->open;
}

void PopoverHandle::set_open(bool open, ui::Window& window, ui::App& app) const {
    auto e = state_.upgrade();
    if (!e) return;
    std::function<void(bool, ui::Window&, ui::App&)> report;
    ui::FocusHandle focus, back;
    // Taken before the focus moves, so that opening can store where the keyboard was.
    const ui::FocusHandle before = window.focused_handle();
    e->update(app, [&](PopoverState& s, ui::Context<PopoverState>&) {
        if (s.open == open) return;
        s.open = open;
        report = s.on_open_change;
        focus = s.focus;
        if (open)
            s.return_focus = before;
        else
            back = std::exchange(s.return_focus, {});
    });
    // Still empty when the update returned early: the state was already as asked, so nothing is
    // focused or reported.
    if (!focus) return;
    // On closing, a focus that has meanwhile moved to another field outside the popover is left
    // there.
    if (open) window.focus(focus);
    // Closing gives the keyboard back when it was inside the popover.
    else if (back && (focus.contains_focused(window) || !before))
        window.focus(back);
    window.refresh();
    // Called on a copy and after the update has ended, so the handler may itself use the popover's
    // state.
    if (report) report(open, window, app);
}

ui::AnyElement Popover::render(ui::Window& window, ui::App& app) {
    auto state = window.use_keyed_state<PopoverState>(id_, app, [](ui::App&) { return PopoverState{}; });
    PopoverHandle handle(state.downgrade());
    // Set again on each render, so that a change reports to the newest handler and not to the one
    // from the first frame.
    state.update(app, [&](PopoverState& s, ui::Context<PopoverState>&) { s.on_open_change = on_open_change_; });
    const PopoverState* s = state.read(app);
    if (!s) return std::move(trigger_);

    auto wrapper = ui::div().id(id_).flex().flex_none().child(std::move(trigger_));
    wrapper.on_paint_bounds([state](ui::Bounds b, ui::Window&, ui::App& a) {
        // The bounds are known only at paint; the panel's position uses those stored by an earlier
        // frame.
        state.update(a, [&](PopoverState& st, ui::Context<PopoverState>&) { st.trigger = b; });
    });
    wrapper.on_click([handle](const ui::ClickEvent&, ui::Window& w, ui::App& a) { handle.set_open(!handle.is_open(a), w, a); });
    // Enter or Space on a focused trigger opens it as a click does.
    wrapper.on_key_down([handle](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        const auto& k = e.keystroke;
        // When already open, the key is left to others and does not close the popover.
        if (k.modifiers.any() || (k.key != "enter" && k.key != "space") || handle.is_open(a)) return;
        a.stop_propagation();
        handle.set_open(true, w, a);
    });
    if (!s->open || !content_) return wrapper;

    auto body = plain_ ? ui::div().flex_col() : panel(app).p(ui::px(8));
    body.id("popover-panel")
        .occlude()
        .key_context("Popover")
        .track_focus(s->focus)
        .on_action<actions::Cancel>([handle](const actions::Cancel&, ui::Window& w, ui::App& a) { handle.dismiss(w, a); })
        .on_paint_bounds([state](ui::Bounds b, ui::Window&, ui::App& a) {
            state.update(a, [&](PopoverState& st, ui::Context<PopoverState>&) { st.panel = b; });
        })
        .on_mouse_down_out([handle, trigger = s->trigger](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
            // The trigger's own click toggles.
            if (!trigger.contains(e.position)) handle.dismiss(w, a);
        })
        .child(content_(handle, window, app));
    wrapper.child(ui::deferred(ui::anchored().position(below(s->trigger, anchor_)).anchor(anchor_).child(std::move(body))).priority(10));
    return wrapper;
}

}  // namespace lorv::kit
