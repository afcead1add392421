// The right panel's width: the chosen width kept between the smallest
// panel and what the terminals, the tab sidebar and a docked document need.

#include "lorv_app/right_panel/panel_width.hpp"

#include <gtest/gtest.h>

namespace {

namespace rp = lorv_app::right_panel;

TEST(RightPanelWidth, TheChosenWidthIsKeptInsideTheRoomLeft) {
    struct Case {
        float viewport, chosen;
        bool sidebar, document;
        float shown;
    } cases[] = {
        {800, 400, true, false, 260},    // 800 - 360 - 180
        {800, 400, false, false, 400},   // half the window
        {800, 500, false, false, 400},
        {1400, 400, true, true, 400},    // room for all three
        {1400, 700, true, true, 580},    // 1400 - 360 - 180 - 280
        {500, 400, false, false, 216},   // never below the smallest panel
        {1200, 100, false, false, 216},  // a stored 100 shows 216
        {1200, 300, false, true, 300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rp::right_panel_px(c.viewport, c.chosen, c.sidebar, c.document), c.shown)
            << c.viewport << " " << c.chosen << " " << c.sidebar << c.document;
}

}  // namespace
