/*
 * Table checks for the docked document column: its pixel width in a given window, the ratio a
 * handle drag yields under the same limits, the preset cycle and the fill choice.
 */
#include "lorv_app/pane_tree/document_column.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace lorv_app::pane_tree {
namespace {

TEST(DocumentColumn, DockedWidths) {
    struct Case {
        DockInputs in;
        std::optional<float> px;
    };
    // With 1200 px available the column keeps at least 280 px and leaves 360 px for the panes, so
    // 0.9 gives 1200 - 360 = 840. A 640 px window is exactly 280 + 360, hence 280 and not half;
    // 639 cannot hold both and docks nothing.
    const Case cases[] = {
        {{.shows_document = true, .window_width = 1200, .ratio = 0.5f}, 600},
        {{.shows_document = true, .window_width = 1200, .ratio = 0.1f}, 280},
        {{.shows_document = true, .window_width = 1200, .ratio = 0.9f}, 840},
        {{.shows_document = true, .window_width = 639, .ratio = 0.5f}, std::nullopt},
        {{.shows_document = true, .window_width = 640, .ratio = 0.5f}, 280},
        {{.shows_document = true, .window_width = 1200, .ratio = NAN}, 600},
        {{.shows_document = true, .window_width = 1400, .sidebar_width = 200, .right_panel_width = 0, .ratio = 0.5f}, 600},
        {{.shows_document = false, .window_width = 1200, .ratio = 0.5f}, std::nullopt},
        {{.fill = true, .shows_document = true, .window_width = 1200, .ratio = 0.5f}, std::nullopt},
        {{.shows_document = true, .window_width = INFINITY, .ratio = 0.5f}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(document_dock_px(c.in), c.px) << c.in.window_width << " " << c.in.ratio;
}

TEST(DocumentColumn, DraggingTheHandleStopsAtTheLimits) {
    // 1200 available, the area's right edge at 1200.
    EXPECT_FLOAT_EQ(*drag_ratio(1200, 1200, 600), 0.5f);
    EXPECT_FLOAT_EQ(*drag_ratio(1200, 1200, 1199), 280.f / 1200);  // 280 px is wider than 0.2
    EXPECT_FLOAT_EQ(*drag_ratio(2000, 2000, 1999), 0.2f);
    EXPECT_FLOAT_EQ(*drag_ratio(1200, 1200, 0), 840.f / 1200);  // 360 px left for the panes
    EXPECT_FLOAT_EQ(*drag_ratio(4000, 4000, 0), 0.8f);
    EXPECT_FALSE(drag_ratio(0, 1200, 10));
}

TEST(DocumentColumn, PresetsCycle) {
    const std::pair<float, float> cases[] = {{0.45f, 2.f / 3}, {0.7f, 1.f / 3}, {0.3f, 0.5f}};
    // 0.45 first snaps to its nearest preset, 0.5, and then steps to 2/3. From 0.7 the cycle wraps
    // round to 1/3.
    for (auto [from, to] : cases) EXPECT_FLOAT_EQ(next_preset(from), to) << from;
    // A choice that is set wins over the default, even when it is false.
    EXPECT_TRUE(effective_fill(std::nullopt, true));
    EXPECT_FALSE(effective_fill(false, true));
}

}  // namespace
}  // namespace lorv_app::pane_tree
