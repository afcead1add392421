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
        {800, 400, true, false, 260},   // 800 - 360 - 180
        {800, 400, false, false, 400},  // half the window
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

#include "files_fixture.hpp"
#include "lorv_app/right_panel/panel_state.hpp"

namespace {

using namespace files_testing;

class PanelEdgeTest : public FilesWindowTest {};

TEST_F(PanelEdgeTest, DraggingTheEdgeResizesWithinTheRoomAndSavesOnRelease) {
    tw().simulate_resize({1400, 600});
    on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(home.string(), sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    on_root([](rv::RootView& r, auto& cx) { r.set_right_panel_tab(lorv_core::config::RightPanelTab::Info, cx); });
    const float chosen = config().right_panel_width;
    ASSERT_EQ(view().right_panel_now, chosen);
    const float edge = 1400 - chosen;
    press({edge, 200});
    move({edge - 50, 200}, MouseButton::Left);
    EXPECT_EQ(view().right_panel_now, chosen + 50);
    // Not written while dragging.
    EXPECT_EQ(config().right_panel_width, chosen);
    // 1400 - 360 for the terminals - 180 for the tab sidebar, at the most.
    move({100, 200}, MouseButton::Left);
    EXPECT_EQ(view().right_panel_now, 700.f);
    release({100, 200});
    EXPECT_EQ(config().right_panel_width, 700.f);
    // After the drag the pointer moves freely; a smaller window shows less.
    move({300, 200});
    EXPECT_EQ(view().right_panel_now, 700.f);
    tw().simulate_resize({800, 600});
    frame();
    EXPECT_EQ(view().right_panel_now, 260.f);
    EXPECT_EQ(config().right_panel_width, 700.f);
}

}  // namespace
