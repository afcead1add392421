// A tab's pane area on the test platform: dimming, grips, divider drags, the
// landing preview of a dragged pane, and the docked document column.

#include "lorv_app/pane_tree/pane_area.hpp"

#include <gtest/gtest.h>

#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_ui/ui_fixture.hpp"

namespace lorv_app::pane_tree {
namespace {

using namespace lorv::ui;

// Each test builds its leaves, hands a tree to show(), acts on the window or the area, then reads
// the result from the live PaneArea, its panes or the recorded scene text. Pointer positions are
// window pixels and mostly assume show()'s default 800 x 400.
class Area : public lorv::ui::testing::UiTest {
protected:
    void SetUp() override { lorv::kit::init(app); }

    // The returned slot and the copy placed in the tree share one entity, so a test can keep its
    // slot and read the opacity the area gives that pane.
    PaneSlot leaf(const std::string& label) {
        auto e = app.new_entity<PendingPane>([&](Context<PendingPane>&) { return PendingPane({}, label); });
        return PaneSlot::pending(e);
    }
    void show(Pane tree, Size size = {800, 400}) {
        area = app.new_entity<PaneArea>([&](Context<PaneArea>&) { return PaneArea(std::move(tree)); });
        // Hooked up before the window opens, so saves counts layout changes from the first frame
        // on.
        area.update(app, [&](PaneArea& a, Context<PaneArea>&) {
            a.chrome.on_layout_changed = [this](App&) { ++saves; };
        });
        open([a = area](Window&, Context<lorv::ui::testing::FnView>&) { return AnyElement(AnyView(a)); }, size);
        redraw();
    }
    // Writes through this reference skip update() and notify(), so a redraw() must follow before
    // the scene is checked.
    PaneArea& pa() { return *const_cast<PaneArea*>(area.read(app)); }
    float opacity_of(const PaneSlot& s) { return s.as_pending()->read(app)->opacity; }
    float ratio() { return *pa().tree.as_split()->ratio; }
    void focus(const PaneSlot& s) {
        s.focus(app)->focus(window());
        redraw();
    }
    bool has(std::string_view needle) { return scene_text().find(needle) != std::string::npos; }

    Entity<PaneArea> area;
    int saves = 0;
};

TEST_F(Area, OnePaneHasNoGripAndNoDimming) {
    auto a = leaf("alpha");
    show(Pane(a));
    EXPECT_FLOAT_EQ(opacity_of(a), 1.f);
    // With two panes this height lies in the band that reveals a grip, so the empty result comes
    // from the pane being alone.
    move_to({400, 10});
    EXPECT_FALSE(pa().chrome.revealed->has_value());
}

TEST_F(Area, TheUnfocusedPaneIsDimmed) {
    auto a = leaf("alpha"), b = leaf("beta");
    show(Pane::split_node(Axis::Horizontal, Pane(a), Pane(b), 0.5f));
    focus(a);
    EXPECT_FLOAT_EQ(opacity_of(a), 1.f);
    EXPECT_FLOAT_EQ(opacity_of(b), 0.55f);
    focus(b);
    EXPECT_FLOAT_EQ(opacity_of(a), 0.55f);
    area.update(app, [](PaneArea& p, Context<PaneArea>&) { p.chrome.dim_inactive = false; });
    redraw();
    EXPECT_FLOAT_EQ(opacity_of(a), 1.f);
}

TEST_F(Area, GripBandsRevealOnHover) {
    auto a = leaf("alpha"), b = leaf("beta");
    show(Pane::split_node(Axis::Horizontal, Pane(a), Pane(b), 0.5f));
    move_to({200, 10});
    EXPECT_EQ(*pa().chrome.revealed, a.id());
    // Straight from one band into the other: the second stays revealed.
    move_to({600, 10});
    // Leaving alpha's band must not clear the id that entering beta's band has set, whichever of
    // the two is handled first.
    EXPECT_EQ(*pa().chrome.revealed, b.id());
    move_to({600, 300});
    EXPECT_FALSE(pa().chrome.revealed->has_value());
}

TEST_F(Area, DraggingADividerStopsAtTheRangeAndSavesOnce) {
    auto a = leaf("alpha"), b = leaf("beta");
    show(Pane::split_node(Axis::Horizontal, Pane(a), Pane(b), 0.5f));
    // The divider is 5 px wide right of the first pane's share.
    press({400, 200});
    EXPECT_TRUE(*pa().tree.as_split()->dragging);
    drag_to({600, 200});
    EXPECT_NEAR(ratio(), 0.75f, 0.01f);
    drag_to({790, 200});
    EXPECT_FLOAT_EQ(ratio(), 0.9f);
    drag_to({-300, 200});
    EXPECT_FLOAT_EQ(ratio(), 0.1f);
    // The pointer is outside the window here, and the release must still end the drag. Three moves
    // changed the ratio, yet one save is counted for the whole drag.
    release({-300, 200});
    EXPECT_FALSE(*pa().tree.as_split()->dragging);
    EXPECT_EQ(saves, 1);
    move_to({300, 200});
    EXPECT_FLOAT_EQ(ratio(), 0.1f);
    EXPECT_EQ(saves, 1);
}

TEST_F(Area, AStoredRatioOutsideTheRangeIsLaidOutClamped) {
    auto a = leaf("alpha"), b = leaf("beta");
    show(Pane::split_node(Axis::Horizontal, Pane(a), Pane(b), 0.5f));
    *pa().tree.as_split()->ratio = 0.95f;
    redraw();
    // The divider's line sits at 90 % of the width left beside it.
    const float want = (800 - 5) * 0.9f + 2;
    bool found = false;
    // Unclamped, 0.95 would put the line near 795 * 0.95 + 2 = 757, far from the expected 717.5,
    // so the 1.5 px tolerance still tells them apart. The size test picks the 1 px divider line
    // out of the other quads.
    for (const auto& l : scene()) {
        float x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(l.c_str(), "quad %f,%f %fx%f", &x, &y, &w, &h) == 4 && w == 1 && h == 400)
            found = found || std::abs(x - want) < 1.5f;
    }
    EXPECT_TRUE(found) << scene_text();
}

TEST_F(Area, DraggingAPaneShowsWhereItLandsAndDropsIt) {
    auto a = leaf("alpha"), b = leaf("beta");
    show(Pane::split_node(Axis::Horizontal, Pane(a), Pane(b), 0.5f));
    move_to({200, 10});
    // Grab alpha's grip (the handle is centred at the top of the leaf).
    press({198, 4});
    drag_to({230, 40});
    ASSERT_TRUE(app.has_active_drag());
    // Over beta, near its right edge but inside the area, past the outer band.
    drag_to({680, 200});
    ASSERT_TRUE(pa().landing);
    // The landing is an exact half of 800: the 5 px divider is not taken off, so it starts at 400
    // and not at 402.5.
    EXPECT_EQ(*pa().landing, (Quad{400, 0, 400, 400}));
    EXPECT_FLOAT_EQ(opacity_of(a), 0.45f);
    EXPECT_TRUE(has("border=2,2,2,2")) << scene_text();
    release({680, 200});
    EXPECT_FALSE(pa().landing);
    auto leaves = pa().tree.leaves();
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].id(), b.id());
    EXPECT_EQ(leaves[1].id(), a.id());
    EXPECT_EQ(saves, 1);
}

TEST_F(Area, TheDocumentColumnDocksBesideThePanes) {
    auto a = leaf("alpha");
    show(Pane(a), {1200, 400});
    EXPECT_FALSE(has("DOCUMENT"));
    area.update(app, [](PaneArea& p, Context<PaneArea>& cx) {
        p.dock.content = [](Window&, App&, float) { return AnyElement(div().size_full().child(AnyElement(text("DOCUMENT")))); };
        cx.notify();
    });
    redraw();
    redraw();
    // The loop below checks nothing when no line matches, so this expectation makes sure the text
    // is there.
    EXPECT_TRUE(has("\"DOCUMENT\""));
    // The column, its 6 px handle first, starts at 600 (half of 1200).
    for (const auto& l : scene())
        if (l.find("\"DOCUMENT\"") != std::string::npos) {
            float x = 0;
            std::sscanf(l.c_str(), "text %f", &x);
            EXPECT_NEAR(x, 606, 1);
        }
    // Double-clicking the handle steps to the next preset.
    click({601, 200}, 2);
    EXPECT_FLOAT_EQ(*pa().dock.ratio, 2.f / 3);
    area.update(app, [](PaneArea& p, Context<PaneArea>& cx) {
        p.dock.fill = true;
        cx.notify();
    });
    // With fill set the column is no longer docked, so its text leaves the scene although the
    // content is still assigned.
    redraw();
    EXPECT_FALSE(has("DOCUMENT"));
}

}  // namespace
}  // namespace lorv_app::pane_tree
