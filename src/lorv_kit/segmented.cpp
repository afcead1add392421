/*
 * Draws a bar of segments and turns clicks and key presses into a call of `on_change_` with the
 * wanted index. It never changes the selection itself: the handlers hold copies of the callback
 * and of the current index, and the bar looks different only once the caller renders it again with
 * a new `selected_`. Without a callback, or when disabled, it is drawn but reports nothing.
 */
#include "lorv_kit/segmented.hpp"
#include "lorv_kit/tab_stop.hpp"

namespace lorv::kit {

ui::AnyElement Segmented::render(ui::Window& window, ui::App& app) {
    const Theme& t = Theme::of(app);
    ui::FocusHandle focus = keyed_focus(window, app, id_);
    const bool focused = focus.is_focused(window);
    const float h = control_height(size_);
    auto bar = ui::div()
                   .id(id_)
                   .flex()
                   .flex_none()
                   .items_center()
                   .h(ui::px(h))
                   .p(ui::px(2))
                   .gap(ui::px(2))
                   .rounded(ui::px(t.radius))
                   .border(1)
                   .border_color(focused ? t.color(Slot::Ring) : ui::transparent_black())
                   .bg(t.color(Slot::TabBarSegmentedBackground))
                   .text_size(control_text_size(size_));
    const std::size_t n = segments_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool on = i == selected_;
        // The bar pads its segments by 2 px, so their corners take a radius 2 smaller to follow
        // its curve: 6 gives 4, and a radius under 2 stops at 0.
        auto seg = ui::div()
                       .id(ui::ElementId("segment", i))
                       .flex()
                       .items_center()
                       .justify_center()
                       .gap(ui::px(6))
                       .h_full()
                       .p_x(ui::px(10))
                       .rounded(ui::px(std::max(t.radius - 2, 0.f)))
                       .text_color(on ? t.color(Slot::TabActiveForeground) : t.color(Slot::TabForeground))
                       .whitespace_nowrap();
        if (on) seg.bg(t.color(Slot::Background)).shadow(t.shadow_md());
        if (segments_[i].icon) seg.child(Icon(*segments_[i].icon).size(14));
        if (!segments_[i].label.empty()) seg.child(ui::text(segments_[i].label));
        // The chosen segment gets no handler, so a click on it reports no change.
        if (!disabled_ && on_change_ && !on) {
            seg.cursor_pointer().on_click([f = on_change_, i, focus](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                // Focus goes to the bar before the report, so the arrow keys carry on from a
                // click.
                w.focus(focus);
                f(i, w, a);
            });
            ui::Hsla fg = t.color(Slot::Foreground);
            seg.hover([fg](ui::Style& s) { s.text.color = fg; });
        }
        bar.child(std::move(seg));
    }
    // Returning here leaves a disabled bar out of the tab order and without keys.
    if (disabled_) return bar.opacity(0.5f);
    bar.track_focus(focus).tab_stop().key_context(kTabStopContext);
    if (on_change_ && n > 0) {
        auto f = on_change_;
        std::size_t current = selected_;
        bar.on_key_down([f, current, n](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
            const auto& k = e.keystroke;
            if (k.modifiers.any()) return;
            std::size_t next = current;
            // The ends don't wrap. Of three segments with index 2 chosen, "right" matches no
            // branch and returns, leaving the key to other handlers.
            if (k.key == "right" && current + 1 < n)
                next = current + 1;
            else if (k.key == "left" && current > 0)
                next = current - 1;
            else if (k.key == "home")
                next = 0;
            else if (k.key == "end")
                next = n - 1;
            else
                return;
            // Home on the first segment is still consumed here, though nothing is reported.
            a.stop_propagation();
            if (next != current) f(next, w, a);
        });
    }
    return bar;
}

}  // namespace lorv::kit
