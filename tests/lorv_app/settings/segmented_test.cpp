// The segmented choice as drawn: one rounded outline, rounded outer corners
// only, one line between neighbours, the selected segment filled and not
// changing under the pointer, and a segment without a value that cannot be
// clicked.

#include "../../lorv_kit/kit_fixture.hpp"
#include "lorv_app/settings/segmented.hpp"

namespace {

using namespace lorv::ui;
namespace st = lorv_app::settings;

class SegmentedTest : public lorv::kit::testing::KitTest {
protected:
    std::vector<std::size_t> clicks;

    void show(std::vector<st::SegmentOption> options, std::optional<std::size_t> selected) {
        open([this, options, selected](Window&, Context<lorv::kit::FnView>& cx) {
            auto strip = st::segmented_full(
                "seg", options, selected,
                [this](std::size_t v, Window&, App&) { clicks.push_back(v); }, cx.app());
            return AnyElement(div().p(px(10)).child(probe("strip", std::move(strip))));
        });
    }
    // The scene's quads whose line holds `needle`.
    std::vector<std::string> quads(const std::string& needle) {
        std::vector<std::string> out;
        for (const auto& l : scene())
            if (l.starts_with("quad") && l.find(needle) != std::string::npos) out.push_back(l);
        return out;
    }
};

TEST_F(SegmentedTest, OnlyTheOuterCornersAreRoundAndNeighboursSharedOneLine) {
    show({{"One", 0}, {"Two", 1}, {"Three", 2}}, 0);
    EXPECT_EQ(quads("radii=8,8,8,8 border=1,1,1,1").size(), 1u);
    // The first (filled, selected) rounds its left corners, the last its
    // right ones; the middle one is square.
    EXPECT_EQ(quads("radii=7,0,0,7").size(), 1u);
    EXPECT_EQ(quads("radii=0,7,7,0 border=0,0,0,1").size(), 1u);
    // The second and the third segment each draw one line on their left.
    EXPECT_EQ(quads("border=0,0,0,1").size(), 2u);
}

TEST_F(SegmentedTest, ASingleOptionIsRoundAllRoundWithoutALine) {
    show({{"Only", 0}}, 0);
    EXPECT_EQ(quads("radii=7,7,7,7").size(), 1u);
    EXPECT_TRUE(quads("border=0,0,0,1").empty());
}

TEST_F(SegmentedTest, ClicksGiveTheValueAndAShownOnlySegmentTakesNone) {
    show({{"A", 0}, {"B", 1}, {"Custom (45s)", std::nullopt}}, std::nullopt);
    const Bounds b = bounds.at("strip");
    // The strip's segments from left to right: A, B, then the shown one.
    click({b.origin.x + 8, b.center().y});
    click({b.origin.x + b.size.width - 8, b.center().y});
    EXPECT_EQ(clicks, (std::vector<std::size_t>{0}));
    // Selected, the clicked segment runs the callback again.
    show({{"A", 0}, {"B", 1}}, 0);
    click({bounds.at("strip").origin.x + 8, bounds.at("strip").center().y});
    EXPECT_EQ(clicks, (std::vector<std::size_t>{0, 0}));
}

TEST_F(SegmentedTest, TheSelectedSegmentKeepsItsFillUnderThePointer) {
    show({{"A", 0}, {"B", 1}}, 0);
    const Bounds b = bounds.at("strip");
    const auto before = scene();
    move_to({b.origin.x + 8, b.center().y});
    redraw();
    EXPECT_EQ(scene(), before);
}

}  // namespace
