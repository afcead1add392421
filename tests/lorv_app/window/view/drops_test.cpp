// Drops recorded by drags and applied by the window's next frame: where a
// pane dragged over the tab bar would become a tab, the reorder of tabs,
// a tab dropped onto a pane, a pane detached into a tab and a pane moved
// inside its tab.

#include <limits>

#include "lorv_app/pane_tree/drop_zone.hpp"
#include "lorv_app/pane_tree/pane_area.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "root_fixture.hpp"

namespace {

using namespace root_testing;
namespace ptree = lorv_app::pane_tree;

// Three chips of 100 by 28 that touch: the borders lie at 100 and 200, the outer edges at 0 and
// 300, the midpoints at 50, 150 and 250. The expected values below follow from these numbers.
std::vector<rv::EntryBounds> strip_entries() {
    return {{0, Bounds{{0, 6}, {100, 28}}}, {1, Bounds{{100, 6}, {100, 28}}}, {2, Bounds{{200, 6}, {100, 28}}}};
}

TEST(DetachSlot, SlotAndMarkerAlongTheStrip) {
    struct Case {
        float pointer;
        std::size_t slot, insert_at;
        float marker_start;
    };
    // The slot is the number of chips whose midpoint lies before the pointer: at 140 only the one
    // at 50 does, at 290 all three do. Between two chips the marker, 3 wide, is centred on their
    // border: 100 - 1.5 = 98.5. Before the first and after the last it stands 5 off the edge: 0 -
    // 5 - 1.5 = -6.5 and 300 + 5 - 1.5 = 303.5.
    const Case cases[] = {
        {140, 1, 1, 98.5f},
        {20, 0, 0, -6.5f},
        {290, 3, 3, 303.5f},
        {150, 1, 1, 98.5f},  // a midpoint at the pointer ends the count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        auto slot = rv::detach_slot(strip_entries(), {c.pointer, 20}, true, 3);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->slot, c.slot);
        EXPECT_EQ(slot->insert_at, c.insert_at);
        EXPECT_FLOAT_EQ(slot->marker.origin.x, c.marker_start);
        EXPECT_FLOAT_EQ(slot->marker.size.width, 3);
        EXPECT_FLOAT_EQ(slot->marker.size.height, 28);
        EXPECT_FLOAT_EQ(slot->marker.origin.y, 6);
    }
    EXPECT_FALSE(rv::detach_slot({}, {10, 10}, true, 0));
}

TEST(DetachSlot, SidebarRowsAreSortedAndCountedDownwards) {
    // Sorted by y the midpoints are 15, 55 and 95, and two of them lie above the pointer's 60.
    // Counted in the order given here, row 2 at the front would end the count at 0.
    std::vector<rv::EntryBounds> rows = {{2, Bounds{{0, 80}, {200, 30}}}, {0, Bounds{{0, 0}, {200, 30}}}, {1, Bounds{{0, 40}, {200, 30}}}};
    auto slot = rv::detach_slot(rows, {50, 60}, false, 3);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->slot, 2u);
    EXPECT_EQ(slot->insert_at, 2u);
    // Between the rows ending at 70 and starting at 80.
    EXPECT_FLOAT_EQ(slot->marker.origin.y, 75 - 1.5f);
    EXPECT_FLOAT_EQ(slot->marker.size.width, 200);
}

TEST(DetachSlot, EntriesWithoutAnExtentOrWithNaNsMarkNoPlace) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The added entries must leave the result as it is for the three good ones alone. The first
    // would put another midpoint, 50, before the pointer and make the slot 2; the last starts at
    // 120, and its midpoint would be NaN.
    std::vector<rv::EntryBounds> entries = strip_entries();
    entries.push_back({7, Bounds{{50, 6}, {0, 28}}});     // no width
    entries.push_back({8, Bounds{{150, 6}, {100, 0}}});   // no height
    entries.push_back({9, Bounds{{120, 6}, {nan, 28}}});  // not laid out
    auto slot = rv::detach_slot(entries, {140, 20}, true, 3);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->slot, 1u);
    EXPECT_EQ(slot->insert_at, 1u);
    EXPECT_FLOAT_EQ(slot->marker.origin.x, 98.5f);
    // A NaN edge sorts last and never breaks the order of the others.
    entries = strip_entries();
    // Put at the front, so that a right result can't come from the order given. Every less-than
    // with a NaN is false, so plain comparison of the edges would make it equal to all the others,
    // which is no valid order for a sort.
    entries.insert(entries.begin(), {5, Bounds{{nan, 6}, {100, 28}}});
    slot = rv::detach_slot(entries, {140, 20}, true, 4);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->insert_at, 1u);
    EXPECT_FALSE(rv::detach_slot({{0, Bounds{{0, 0}, {0, 0}}}}, {0, 0}, true, 1));
}

class DropsTest : public RootServerTest {
protected:
    // Counts the session saves the state announces. Tests set it back to 0 right before the step
    // they look at, since the preparation may have saved too.
    int saves = 0;
    Subscription saved;

    void SetUp() override {
        RootServerTest::SetUp();
        saved = app.subscribe<w::SessionSaved, w::LorvApp>(state,
                                                           [this](const Entity<w::LorvApp>&, const w::SessionSaved&, App&) { ++saves; });
    }
    std::vector<w::TabId> ids() {
        std::vector<w::TabId> out;
        for (const auto& t : st().tabs) out.push_back(t.id);
        return out;
    }
    // The drops take effect at the start of the next frame.
    void next_frame() {
        // Tests record a drop by plain assignment, which by itself asks for no redraw, so the
        // window is told to draw before the frame is run.
        window().refresh();
        frame();
    }
    // The middle of the top of a leaf of the active tab, where its grip is.
    Point grip_of(std::size_t leaf) {
        // The bounds are an optional dereferenced unchecked: the pane area must have been laid out
        // by an earlier frame.
        const Bounds area = **view().area.read(app)->pane_bounds;
        const ptree::Quad whole{area.origin.x, area.origin.y, area.size.width, area.size.height};
        const auto rect = ptree::leaf_bounds(st().tabs[st().active].pane, whole).at(leaf);
        // Two left of the middle and four below the top edge: a leaf at x 400, y 40 and 300 wide
        // gives {548, 44}.
        return {rect.x + rect.w / 2 - 2, rect.y + 4};
    }
    void split_active() {
        on_state([](w::LorvApp& s, auto& cx) { s.split_into(ptree::Axis::Horizontal, sh("sleep 600"), cx); });
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(all_landed());
    }
};

TEST_F(DropsTest, AReorderAppliesOnceAtTheNextFrameAndTheActiveTabFollows) {
    open_tabs(3);
    const auto before = ids();
    on_state([](w::LorvApp& s, auto& cx) { s.activate(0, cx); });
    *view().drops.reorder = rv::TabReorder{{2, 0, 1}, std::nullopt, true, before[2], false};
    // The order names an old index for each new place: {2, 0, 1} puts the last tab first and
    // shifts the other two, so the active tab goes from 0 to 1. Until a frame takes the order,
    // nothing moves.
    EXPECT_EQ(ids(), before);
    saves = 0;
    next_frame();
    EXPECT_EQ(ids(), (std::vector<w::TabId>{before[2], before[0], before[1]}));
    EXPECT_EQ(st().active, 1u);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(view().drops.reorder->has_value());
    next_frame();
    EXPECT_EQ(saves, 1);
}

TEST_F(DropsTest, ReordersThatChangeNothingOrDoNotFitAreDropped) {
    open_tabs(3);
    const auto before = ids();
    saves = 0;
    // In turn: the order the tabs already have, one too short for three tabs, one that names tab 0
    // twice, and an empty one. Applied as they stand, the second and the third would both lose tab
    // 2.
    for (std::vector<std::size_t> order : {std::vector<std::size_t>{0, 1, 2}, {1, 0}, {0, 0, 1}, {}}) {
        *view().drops.reorder = rv::TabReorder{order, std::nullopt, true, before[0], false};
        next_frame();
        EXPECT_EQ(ids(), before);
    }
    EXPECT_EQ(saves, 0);
}

TEST_F(DropsTest, AReorderWaitsWhileTheDragGoesOn) {
    open_tabs(2);
    const auto before = ids();
    ActiveDrag d;
    // The payload is a plain int, neither a tab nor a pane: the order is held back because a drag
    // is active, whatever it carries.
    d.type = typeid(int);
    d.value = std::make_shared<const int>(0);
    d.view = [](Window&, App&) { return AnyElement(div()); };
    d.window = window_id;
    app.set_active_drag(std::move(d));
    *view().drops.reorder = rv::TabReorder{{1, 0}, std::nullopt, true, before[0], false};
    next_frame();
    EXPECT_EQ(ids(), before);
    // Each frame of the drag empties the order; the strip writes it again.
    ASSERT_TRUE(view().drops.reorder->has_value());
    EXPECT_TRUE((*view().drops.reorder)->pending_order.empty());
    (*view().drops.reorder)->pending_order = {1, 0};
    app.set_active_drag(std::nullopt);
    next_frame();
    EXPECT_EQ(ids(), (std::vector<w::TabId>{before[1], before[0]}));
}

TEST_F(DropsTest, ATabDroppedOntoAPaneJoinsTheActiveTab) {
    open_tabs(2);
    const auto before = ids();
    on_state([](w::LorvApp& s, auto& cx) { s.activate(0, cx); });
    const auto target = st().tabs[0].pane.leaves().at(0);
    const auto incoming = st().tabs[1].pane.leaves().at(0);
    // Onto itself: nothing.
    *view().drops.tab_onto_pane = rv::TabOntoPane{before[0], ptree::SlotZone{ptree::SlotZone::Beside{target, ptree::Dir::Right}}};
    next_frame();
    EXPECT_EQ(ids(), before);
    *view().drops.tab_onto_pane = rv::TabOntoPane{before[1], ptree::SlotZone{ptree::SlotZone::Beside{target, ptree::Dir::Right}}};
    // A reorder ended by the same release gives way to the drop.
    *view().drops.reorder = rv::TabReorder{{1, 0}, std::nullopt, true, before[1], true};
    next_frame();
    // Tab 1 had a single pane, so once that has moved over, nothing is left of the tab and it
    // goes.
    ASSERT_EQ(ids(), std::vector<w::TabId>{before[0]});
    const auto leaves = st().tabs[0].pane.leaves();
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].id(), target.id());
    EXPECT_EQ(leaves[1].id(), incoming.id());
}

TEST_F(DropsTest, APaneDetachedOntoTheStripBecomesTheActiveTab) {
    open_tabs(2);
    on_state([](w::LorvApp& s, auto& cx) { s.activate(0, cx); });
    split_active();
    const auto moved = st().tabs[0].pane.leaves().at(1);
    const auto kept = st().tabs[0].pane.leaves().at(0);
    *view().drops.new_tab_slot = rv::NewTabSlot{moved.id(), 1};
    next_frame();
    // Slot 1 lies between the two old tabs: tab 0 keeps its first pane, the detached one becomes
    // tab 1 and the old tab 1 moves to 2.
    ASSERT_EQ(st().tabs.size(), 3u);
    EXPECT_EQ(st().active, 1u);
    EXPECT_EQ(st().tabs[1].pane.leaves().at(0).id(), moved.id());
    ASSERT_EQ(st().tabs[0].pane.leaves().size(), 1u);
    EXPECT_EQ(st().tabs[0].pane.leaves()[0].id(), kept.id());
}

TEST_F(DropsTest, DraggingTheOnlyPaneTowardsTheStripRecordsNoSlot) {
    config().tab_bar_position = lorv_core::config::TabBarPosition::Top;
    open_tabs(2);
    ActiveDrag d;
    d.type = typeid(ptree::DragPane);
    // This is the only pane of its tab. Detaching it would empty that tab just to make another
    // with the same content, so no slot is recorded even over the strip.
    d.value = std::make_shared<const ptree::DragPane>(ptree::DragPane{st().tabs[st().active].pane.leaves()[0].id()});
    d.view = [](Window&, App&) { return AnyElement(div()); };
    d.window = window_id;
    app.set_active_drag(std::move(d));
    move({30, 20}, MouseButton::Left);
    next_frame();
    EXPECT_FALSE(view().drops.new_tab_slot->has_value());
    app.set_active_drag(std::nullopt);
}

TEST_F(DropsTest, APaneDraggedOverTheStripMarksItsSlotAndLandsThereAfterTheRelease) {
    config().tab_bar_position = lorv_core::config::TabBarPosition::Top;
    open_tabs(2);
    split_active();
    ASSERT_FALSE(view().drops.tab_bounds->empty());
    const auto moved = st().tabs[1].pane.leaves().at(1);
    ActiveDrag d;
    d.type = typeid(ptree::DragPane);
    d.value = std::make_shared<const ptree::DragPane>(ptree::DragPane{moved.id()});
    d.view = [](Window&, App&) { return AnyElement(div()); };
    d.window = window_id;
    app.set_active_drag(std::move(d));
    const auto first = view().drops.tab_bounds->front().bounds;
    // Two inside the first chip is left of its midpoint, hence slot 0 below.
    move({first.origin.x + 2, 20}, MouseButton::Left);
    next_frame();
    ASSERT_TRUE(view().drops.new_tab_slot->has_value());
    EXPECT_EQ((*view().drops.new_tab_slot)->index, 0u);
    EXPECT_EQ(st().tabs.size(), 2u);
    app.set_active_drag(std::nullopt);
    next_frame();
    ASSERT_EQ(st().tabs.size(), 3u);
    EXPECT_EQ(st().active, 0u);
    EXPECT_EQ(st().tabs[0].pane.leaves().at(0).id(), moved.id());
}

// A tab chip dragged with the pointer over the panes of the active tab:
// the strip stops previewing a reorder, the panes show where the tab would
// land, and the release grafts it there.
TEST_F(DropsTest, ATabDraggedOverAPaneShowsItsLandingAndJoinsThereOnRelease) {
    config().tab_bar_position = lorv_core::config::TabBarPosition::Top;
    open_tabs(2);
    next_frame();
    const auto before = ids();
    ASSERT_EQ(st().active, 1u);
    // Finds a chip in the bounds recorded by the last frame. ASSERT can't be used in a lambda that
    // returns a value, so a missing chip records a failure and gives an empty rectangle, and the
    // test goes on.
    const auto chip_of = [&](std::size_t tab) {
        for (const auto& e : *view().drops.tab_bounds)
            if (e.tab == tab) return e.bounds;
        ADD_FAILURE() << "no chip for tab " << tab;
        return Bounds{};
    };
    const auto panes = *view().area.read(app)->pane_bounds;
    ASSERT_TRUE(panes);
    const Point right_edge{panes->origin.x + panes->size.width - 10, panes->origin.y + panes->size.height / 2};
    // The window's record of the tab over a pane, which a release takes.
    const auto over_pane = [&] { return view().drops.tab_hover->has_value(); };
    const auto drag_chip_to = [&](std::size_t tab, Point to) {
        const Bounds chip = chip_of(tab);
        const Point grab{chip.origin.x + chip.size.width / 2, chip.origin.y + chip.size.height / 2};
        press(grab);
        // The pointer goes sideways along the strip first, then 60 down, and only then to its
        // target. The frame at the end is drawn with the button still held, so callers see the
        // drag before its release.
        move({grab.x + 20, grab.y}, MouseButton::Left);
        move({grab.x + 40, grab.y + 60}, MouseButton::Left);
        move(to, MouseButton::Left);
        next_frame();
    };

    // The active tab over its own panes: nothing to show, nothing happens.
    drag_chip_to(1, right_edge);
    ASSERT_TRUE(app.has_active_drag());
    EXPECT_FALSE(view().tab_landing);
    EXPECT_FALSE(over_pane());
    release(right_edge);
    next_frame();
    EXPECT_EQ(ids(), before);

    // The other tab over the right edge: it would take the right side.
    drag_chip_to(0, right_edge);
    ASSERT_TRUE(view().tab_landing);
    const auto landing = *view().tab_landing;
    // A landing on the right half starts at half the width, well past a third; one that began at
    // the left edge would fail here. The upper bound leaves 1 for rounding.
    EXPECT_GT(landing.x, panes->origin.x + panes->size.width / 3);
    EXPECT_LE(landing.x + landing.w, panes->origin.x + panes->size.width + 1);
    EXPECT_TRUE(over_pane());
    EXPECT_EQ(view().area.read(app)->landing, std::optional(landing));
    EXPECT_EQ(st().tabs.size(), 2u);

    release(right_edge);
    next_frame();
    ASSERT_EQ(st().tabs.size(), 1u);
    EXPECT_EQ(st().tabs[0].id, before[1]);
    EXPECT_EQ(st().tabs[0].pane.leaves().size(), 2u);
    EXPECT_FALSE(view().tab_landing);
    EXPECT_FALSE(view().area.read(app)->landing);
}

TEST_F(DropsTest, APaneDroppedInItsTabMovesAtTheNextFrame) {
    open_tabs(1);
    split_active();
    const auto a = st().tabs[0].pane.leaves().at(0);
    const auto b = st().tabs[0].pane.leaves().at(1);
    // The area reports b dropped on a's left edge.
    view().area.update(app, [&](ptree::PaneArea& area, Context<ptree::PaneArea>&) {
        // The area names the place by leaf index, 0 being a, while a tab dropped onto a pane names
        // the target leaf itself. Filling this in moves nothing yet: the flag set afterwards tells
        // the window that a drop is waiting.
        area.chrome.drag_state->pane = b.id();
        area.chrome.drag_state->zone = ptree::IndexZone{ptree::IndexZone::Beside{0, ptree::Dir::Left}};
    });
    *view().drops.pane_dropped = true;
    saves = 0;
    next_frame();
    const auto leaves = st().tabs[0].pane.leaves();
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0].id(), b.id());
    EXPECT_EQ(leaves[1].id(), a.id());
    EXPECT_EQ(saves, 1);
    // Taken once.
    next_frame();
    EXPECT_EQ(saves, 1);
}

// The whole gesture through the pointer: the grip pressed and dragged up
// onto the strip, the marker drawn, the pane a tab of its own after the
// release, grouped as a new pane in its directory would be.
TEST_F(DropsTest, APaneDraggedByItsGripOntoTheStripBecomesATabOfItsOwn) {
    config().tab_bar_position = lorv_core::config::TabBarPosition::Top;
    open_tabs(2);
    split_active();
    const auto moved = st().tabs[1].pane.leaves().at(1);
    const auto cwd = moved.as_terminal()->read(app)->spawnable_cwd();
    ASSERT_TRUE(cwd);
    lorv_app::terminal::view::GitStatusCache cache;
    // The cache answers for the shell's real directory with a path chosen here, so the group
    // expected at the end doesn't depend on where the test runs.
    cache.repo_by_dir.insert(lorv_core::config::HostId::local(), *cwd, std::filesystem::path("/src/repo"));
    app.set_global(cache);
    const Point grip = grip_of(1);
    move(grip);
    press(grip);
    move({grip.x + 20, grip.y + 40}, MouseButton::Left);
    ASSERT_TRUE(app.active_drag() && app.active_drag()->get<ptree::DragPane>());
    const auto first = view().drops.tab_bounds->front().bounds;
    const Point over{first.origin.x + 4, first.origin.y + first.size.height / 2};
    move(over, MouseButton::Left);
    next_frame();
    ASSERT_TRUE(view().drops.new_tab_slot->has_value());
    EXPECT_EQ((*view().drops.new_tab_slot)->index, 0u);
    bool marker = false;
    for (const auto& line : record(window().last_scene())) {
        float x = 0, y = 0, w = 0, h = 0;
        // Only a line that yields all four numbers is taken as a quad, and a width of 3 picks out
        // the marker. For slot 0 it is centred 5 before the first chip, so its left edge is
        // another 1.5 further left; 0.5 is left for rounding.
        if (std::sscanf(line.c_str(), "quad %f,%f %fx%f", &x, &y, &w, &h) == 4 && w == 3)
            marker = marker || std::abs(x - (first.origin.x - 5 - 1.5f)) < 0.5f;
    }
    EXPECT_TRUE(marker);
    release(over);
    next_frame();
    EXPECT_FALSE(app.has_active_drag());
    ASSERT_EQ(st().tabs.size(), 3u);
    EXPECT_EQ(st().active, 0u);
    ASSERT_EQ(st().tabs[0].pane.leaves().size(), 1u);
    EXPECT_EQ(st().tabs[0].pane.leaves()[0].id(), moved.id());
    EXPECT_EQ(st().tabs[2].pane.leaves().size(), 1u);
    EXPECT_EQ(st().tabs[0].group, std::optional(w::GroupKey::path("/src/repo")));
}

// Released over the panes instead, the pane stays in its tab.
TEST_F(DropsTest, APaneDraggedOffTheStripAgainIsNoNewTab) {
    config().tab_bar_position = lorv_core::config::TabBarPosition::Top;
    open_tabs(1);
    // The only tab needs two panes: a lone pane gets no slot over the strip, and there would be
    // nothing to take back.
    split_active();
    const Point grip = grip_of(1);
    move(grip);
    press(grip);
    move({grip.x + 20, grip.y + 40}, MouseButton::Left);
    const auto first = view().drops.tab_bounds->front().bounds;
    move({first.origin.x + 4, first.origin.y + 10}, MouseButton::Left);
    next_frame();
    ASSERT_TRUE(view().drops.new_tab_slot->has_value());
    // Height 300 is down among the panes. The slot has to be cleared while the drag still goes on,
    // or the release would turn the pane into a tab.
    move({grip.x, 300}, MouseButton::Left);
    next_frame();
    EXPECT_FALSE(view().drops.new_tab_slot->has_value());
    release({grip.x, 300});
    next_frame();
    EXPECT_EQ(st().tabs.size(), 1u);
}

}  // namespace
