/*
 * Builds an absolutely positioned box without a fill, whose negative insets push each side
 * outward: with a gap of 3, the ring reaches 3 px further on all four sides.
 */
#include "lorv_kit/focus_ring.hpp"

#include "lorv_kit/theme.hpp"

namespace lorv::kit {

ui::AnyElement focus_ring(ui::App& app, float gap, float radius) {
    return ui::AnyElement(ui::div()
                              .position_absolute()
                              .top(ui::px(-gap))
                              .left(ui::px(-gap))
                              .right(ui::px(-gap))
                              .bottom(ui::px(-gap))
                              .rounded(ui::px(radius))
                              .border(2)
                              .border_color(Theme::of(app).color(Slot::Ring)));
}

}  // namespace lorv::kit
