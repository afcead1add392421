/*
 * Builds the modal as one deferred layer: a backdrop the size of the viewport with the card as its
 * child, put together on each render from what the builder calls stored. The keyed focus handle
 * ties the keyboard to the backdrop, so Cancel can reach it from inside the card. Whether the
 * modal is shown is not kept here; closing only calls the caller's handler.
 */
#include "lorv_kit/modal.hpp"

#include "lorv_kit/actions.hpp"
#include "lorv_kit/popover.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv::kit {

ui::AnyElement Modal::render(ui::Window& window, ui::App& app) {
    const Theme& t = Theme::of(app);
    ui::FocusHandle focus = keyed_focus(window, app, id_);
    // The modal keeps the keyboard while it is shown.
    if (!focus.contains_focused(window)) window.on_next_frame([focus](ui::Window& w, ui::App&) {
        // Asked again a frame later: a field in the card may have taken the focus by then, and
        // keeps it.
        if (!focus.contains_focused(w)) w.focus(focus);
    });
    auto close = on_close_;
    auto card = panel(app)
                    .id("modal-card")
                    .occlude()
                    .w(ui::px(width_))
                    .max_w(ui::percent(90))
                    .p(ui::px(16))
                    .gap(ui::px(12))
                    .shadow(t.shadow_xl())
                    .child(std::move(content_));
    if (window.accessibility_active()) card.accessible(ui::Accessible(ui::AccessRole::Dialog, title_));
    auto backdrop = ui::div()
                        .id(id_)
                        .occlude()
                        .flex()
                        .justify_center()
                        .items_start()
                        .pt(ui::percent(12))
                        .w(ui::px(window.viewport_size().width))
                        .h(ui::px(window.viewport_size().height))
                        .bg(t.color(Slot::Overlay))
                        .key_context("Popover")
                        .track_focus(focus)
                        .child(std::move(card));
    // With no handler set, neither a press nor Cancel is bound.
    if (close) {
        backdrop.on_mouse_down(ui::MouseButton::Left, [close](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) { close(w, a); });
        backdrop.on_action<actions::Cancel>([close](const actions::Cancel&, ui::Window& w, ui::App& a) { close(w, a); });
    }
    // Priority 30 lies above the popovers' 10 and below the notifications' 40.
    return ui::div().position_absolute().child(
        ui::deferred(ui::anchored().position({0, 0}).child(std::move(backdrop))).priority(30));
}

}  // namespace lorv::kit
