/*
 * Stands in a pane's place while its machine is being connected, showing either a spinner or an
 * error with a retry button. Which of the two is drawn depends only on whether `error` holds a
 * value: `fail` sets it, `retry` clears it and emits an event. The connecting itself is left to
 * whoever receives that event.
 */
#include "lorv_app/pane_tree/pending_pane.hpp"

#include <numbers>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::pane_tree {

namespace {
using namespace lorv::ui;
namespace i18n = lorv_app::i18n;
using lorv::kit::Slot;

namespace msg = lorv_app::i18n::msg;

Hsla with_alpha(Hsla c, float factor) {
    c.a *= factor;
    return c;
}
}  // namespace

// An empty message still counts as a failure, because the state is the presence of a value and not
// its text.
void PendingPane::fail(std::string message, Context<PendingPane>& cx) {
    error = std::move(message);
    cx.notify();
}

void PendingPane::retry(Context<PendingPane>& cx) {
    // Cleared before the event goes out, so the spinner returns and an error set by a subscriber
    // in response is not wiped.
    error.reset();
    cx.notify();
    cx.emit(RetryRequested{});
}

AnyElement PendingPane::render(Window&, Context<PendingPane>& cx) {
    const auto& theme = lorv::kit::Theme::of(cx.app());
    const Hsla muted = theme.color(Slot::MutedForeground);
    auto column = div().flex().flex_col().items_center().gap(px(10));
    if (!error) {
        const Hsla spin_colour = with_alpha(muted, 0.75f);
        column
            .child(AnyElement(with_animation(
                div().size(px(18)), ElementId("pending-pane-spin"), Animation{kSpinTurn, linear, true},
                std::function<Div(Div&&, float)>([spin_colour](Div&& d, float t) {
                    // `t` runs evenly from 0 to 1 over one turn, so 0.25 is a quarter turn. The
                    // end at two pi matches the start, which keeps the repeat free of a jump.
                    return std::move(d).child(AnyElement(lorv::kit::Icon(lorv::kit::IconName::Spinner)
                                                             .size(18)
                                                             .color(spin_colour)
                                                             .rotate(t * 2 * std::numbers::pi_v<float>)));
                }))))
            .child(AnyElement(
                div().text_sm().text_color(muted).child(AnyElement(text(
                    i18n::t_fmt(msg::ConnectingTo, {{"machine", label}}))))));
    } else {
        // The click handler holds the pane weakly, so a button left in an element tree does not
        // keep a closed pane alive.
        auto weak = cx.weak_entity();
        column
            .max_w(px(420))
            .child(AnyElement(div().text_sm().text_color(theme.color(Slot::Foreground)).child(AnyElement(text(i18n::t_fmt(msg::CouldNotReachMachine, {{"machine", label}}))))))
            .child(AnyElement(div().text_xs().text_center().text_color(muted).child(AnyElement(text(*error)))))
            .child(AnyElement(lorv::kit::Button("pending-pane-retry")
                                  .label(std::string(i18n::t(msg::TryAgain)))
                                  .on_click([weak](const ClickEvent&, Window&, App& app) {
                                      weak.update(app, [](PendingPane& p, Context<PendingPane>& c) {
                                          p.retry(c);
                                      });
                                  })));
    }
    // Focus is tracked on the root in both states, so the pane can hold focus while connecting and
    // keep it when the error appears.
    auto root = div().size_full().flex().flex_row().items_center().justify_center().track_focus(focus_handle).child(AnyElement(std::move(column)));
    if (opacity < 1) root.opacity(opacity);
    return AnyElement(std::move(root));
}

}  // namespace lorv_app::pane_tree
