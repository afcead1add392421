// Resizing, cycling, swapping, zooming and moving the focus between the
// panes of a live window: each step's tree, focus and zoom, and the server's
// panes untouched by all of it.

#include <fmt/format.h>

#include <functional>
#include <map>

#include "lorv_app/pane_tree/pending_pane.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;
using lorv_app::pane_tree::Axis;
using lorv_app::pane_tree::Dir;
using lorv_app::pane_tree::Pane;

// Lets a test state a whole pane layout as one short string. A test names its leaves once they
// have landed, and the helpers then read tab 0 of the live window, so a swap shows as letters
// changing places while the ratios stay put.
class WindowOpsTest : public WindowServerTest {
protected:
    // Letters are keyed by the id of the entity in a slot, not by position, so they follow a pane
    // when it moves. A placeholder and the terminal that lands in its place are different
    // entities, so naming has to wait for all_landed().
    std::map<EntityId, char> names;

    // The tree as "H(ratio first second)" / "V(...)", leaves by letter.
    std::string describe(const Pane& p) {
        // The count check comes before operator[], which would otherwise insert an empty entry for
        // an unknown id. An unnamed leaf shows as '?', so it can't pass for a named one.
        if (const auto* leaf = p.as_leaf()) return std::string(1, names.count(leaf->slot.id()) ? names[leaf->slot.id()] : '?');
        if (const auto* s = p.as_split())
            return fmt::format("{}({:.2f} {} {})", s->axis == Axis::Horizontal ? 'H' : 'V', s->read_ratio(),
                               describe(*s->first), describe(*s->second));
        return "-";
    }
    // Empty both when no leaf has the focus and when the focused leaf has no letter.
    std::string focused() {
        auto f = state().tabs[0].pane.focused_leaf(window(), app);
        return f && names.count(f->id()) ? std::string(1, names[f->id()]) : "";
    }
    // Reads the zoom of the window's active tab, while focused() is tied to tab 0; the two
    // describe the same tab only while tab 0 is active.
    std::string zoomed() {
        const auto& z = state().zoomed;
        return z && names.count(z->id()) ? std::string(1, names[z->id()]) : "";
    }
};

TEST_F(WindowOpsTest, EachStepLeavesTheTreeFocusAndZoomItShould) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 600"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.split_into(Axis::Horizontal, sh("sleep 600"), cx); });
    // Each split acts on the focused pane and moves the focus to the new one, so this divides the
    // second pane, not the first: a stays whole beside b over c, with c focused.
    act([](w::LorvApp& s, auto& cx) { s.split_into(Axis::Vertical, sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    const auto ids = pane_ids(0);
    for (std::size_t i = 0; i < 3; ++i) names[state().tabs[0].pane.leaves()[i].id()] = char('a' + i);
    ASSERT_EQ(describe(state().tabs[0].pane), "H(0.50 a V(0.50 b c))");
    ASSERT_EQ(focused(), "c");

    using Op = std::function<void(w::LorvApp&, Context<w::LorvApp>&)>;
    // All n calls run inside one update, so nothing is drawn or settled between them.
    auto repeat = [](int n, Op op) { return [n, op](w::LorvApp& s, Context<w::LorvApp>& cx) { for (int i = 0; i < n; ++i) op(s, cx); }; };
    auto resize = [](Dir d) -> Op { return [d](w::LorvApp& s, Context<w::LorvApp>& cx) { s.resize_pane(d, cx); }; };
    auto cycle = [](bool fwd) -> Op { return [fwd](w::LorvApp& s, Context<w::LorvApp>& cx) { s.cycle_pane(fwd, cx); }; };
    auto swap = [](bool fwd) -> Op { return [fwd](w::LorvApp& s, Context<w::LorvApp>& cx) { s.swap_pane(fwd, cx); }; };
    Op zoom = [](w::LorvApp& s, Context<w::LorvApp>& cx) { s.toggle_maximize(cx); };
    auto move = [](Dir d) -> Op { return [d](w::LorvApp& s, Context<w::LorvApp>& cx) { s.focus_pane_dir(d, cx); }; };

    struct Step {
        std::string name;
        Op op;
        std::string tree, focus, zoom;
    };
    // The steps build on one another: each starts from the tree, focus and zoom the previous one
    // left, so reordering or inserting one changes the later expectations. A resize moves a ratio
    // by 0.05; ten to the left from 0.45 would give 0.95, but the ratio stops at 0.90 on the
    // ninth. In the last step b is second in the order c, b, a, so swapping backwards trades it
    // with c and gives b, c, a.
    const std::vector<Step> steps = {
        // The right pane grows to the right: the outer split's ratio falls.
        {"resize right", resize(Dir::Right), "H(0.45 a V(0.50 b c))", "c", ""},
        // A lower pane shrinks upwards: its split's ratio rises.
        {"resize up", resize(Dir::Up), "H(0.45 a V(0.55 b c))", "c", ""},
        {"resize left to the limit", repeat(10, resize(Dir::Left)), "H(0.90 a V(0.55 b c))", "c", ""},
        {"cycle wraps to the first", cycle(true), "H(0.90 a V(0.55 b c))", "a", ""},
        {"cycle back wraps to the last", cycle(false), "H(0.90 a V(0.55 b c))", "c", ""},
        // The focus follows the view, not the position.
        {"swap the last with the first", swap(true), "H(0.90 c V(0.55 b a))", "c", ""},
        {"zoom", zoom, "H(0.90 c V(0.55 b a))", "c", "c"},
        {"cycle un-zooms", cycle(true), "H(0.90 c V(0.55 b a))", "b", ""},
        {"zoom again", zoom, "H(0.90 c V(0.55 b a))", "b", "b"},
        {"zoom off", zoom, "H(0.90 c V(0.55 b a))", "b", ""},
        {"move left", move(Dir::Left), "H(0.90 c V(0.55 b a))", "c", ""},
        {"move left at the edge", move(Dir::Left), "H(0.90 c V(0.55 b a))", "c", ""},
        {"move right comes back to the last one", move(Dir::Right), "H(0.90 c V(0.55 b a))", "b", ""},
        {"swap back", swap(false), "H(0.90 b V(0.55 c a))", "b", ""},
    };
    for (const auto& step : steps) {
        act(step.op);
        EXPECT_EQ(describe(state().tabs[0].pane), step.tree) << step.name;
        EXPECT_EQ(focused(), step.focus) << step.name;
        EXPECT_EQ(zoomed(), step.zoom) << step.name;
        // The tab's own record of a zoom has to agree with the window's current one after every
        // step.
        EXPECT_EQ(state().tab_is_zoomed(0), !step.zoom.empty()) << step.name;
    }
    // None of it touched the server's panes.
    auto now = pane_ids(0);
    // The swaps leave the tree order as b, c, a, so the ids are compared as sorted sets.
    std::sort(now.begin(), now.end());
    auto before = ids;
    std::sort(before.begin(), before.end());
    EXPECT_EQ(now, before);
    for (auto id : ids) EXPECT_TRUE(alive_on_server(id)) << id;
}

// With a single leaf there is no split to hold a ratio and no other pane to go to, so all four
// requests must leave the tree, focus and zoom as they were.
TEST_F(WindowOpsTest, OnePaneHasNothingToZoomCycleSwapOrResize) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    names[state().tabs[0].pane.leaves()[0].id()] = 'a';
    act([](w::LorvApp& s, auto& cx) {
        s.toggle_maximize(cx);
        s.cycle_pane(true, cx);
        s.swap_pane(true, cx);
        s.resize_pane(Dir::Right, cx);
    });
    EXPECT_EQ(describe(state().tabs[0].pane), "a");
    EXPECT_EQ(focused(), "a");
    EXPECT_EQ(zoomed(), "");
}

TEST_F(WindowOpsTest, AZoomIsKeptPerTabAndDroppedWhenItsPaneCloses) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 600"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.split_into(Axis::Horizontal, sh("sleep 600"), cx); });
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    // The new tab took over as the active one, so the split tab must be brought back before
    // zooming.
    act([](w::LorvApp& s, auto& cx) { s.activate(0, cx); });
    act([](w::LorvApp& s, auto& cx) { s.toggle_maximize(cx); });
    ASSERT_TRUE(state().zoomed);
    act([](w::LorvApp& s, auto& cx) { s.activate(1, cx); });
    EXPECT_FALSE(state().zoomed);
    // The window's current zoom is cleared on leaving, but the tab keeps its own, which is what
    // coming back restores.
    EXPECT_TRUE(state().tab_is_zoomed(0));
    act([](w::LorvApp& s, auto& cx) { s.activate(0, cx); });
    EXPECT_TRUE(state().zoomed);
    // Closing the zoomed pane while away brings the tab back unzoomed.
    act([](w::LorvApp& s, auto& cx) { s.activate(1, cx); });
    // Copied out while the tab still holds it, since its id is needed to close the leaf.
    const auto zoomed_view = *state().tabs[0].zoom;
    // Closes the leaf directly in the tree, not through the window's close request, so the check
    // falls on what activate() does with a zoom whose pane is gone.
    act([&](w::LorvApp& s, auto&) { s.tabs[0].pane.close_leaf(zoomed_view.id()); });
    act([](w::LorvApp& s, auto& cx) { s.activate(0, cx); });
    EXPECT_FALSE(state().zoomed);
}

// A split asked for while the focused pane is still starting (its shell
// not answered yet, as a far machine's may take a while) splits that pane
// in the folder it asked for, rather than being dropped.
TEST_F(WindowOpsTest, SplittingAPaneStillStartingSplitsIt) {
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    // Beside the shell, focused: a placeholder whose spawn never answers.
    const auto starting = app.new_entity<lorv_app::pane_tree::PendingPane>([](Context<lorv_app::pane_tree::PendingPane>&) {
        return lorv_app::pane_tree::PendingPane({std::nullopt, "/tmp"}, "far-box");
    });
    const auto slot = lorv_app::pane_tree::PaneSlot::pending(starting);
    act([&](w::LorvApp& s, auto& cx) {
        // The placeholder becomes the second leaf, after the shell. A failed assertion here leaves
        // only the lambda; the focus check below then stops the test.
        ASSERT_TRUE(s.tabs[0].pane.split_leaf(s.tabs[0].pane.leaves()[0].id(), Axis::Horizontal, false, slot));
        s.focus_leaf(slot, cx);
        cx.notify();
    });
    window().refresh();
    platform.run_until_parked();
    const auto before = state().tabs[0].pane.focused_leaf(window(), app);
    // The split below acts on the focused leaf, so without this the test could pass by splitting
    // the shell instead.
    ASSERT_TRUE(before && before->id() == starting.id());

    act([](w::LorvApp& s, auto& cx) { s.split_into(Axis::Vertical, sh("pwd; sleep 600"), cx); });
    const auto leaves = state().tabs[0].pane.leaves();
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[1].id(), starting.id());
    // Waits for the new leaf alone: all_landed() could never hold while the placeholder stays in
    // the tree.
    ASSERT_TRUE(until([&] { return state().tabs[0].pane.leaves()[2].is_terminal(); }));
    // view() counts terminals, not leaves. The placeholder is skipped, so the new pane is leaf 2
    // but terminal 1. Its folder must be the "/tmp" given to the placeholder, and it is polled
    // because it may arrive after the pane lands.
    EXPECT_TRUE(until([&] { return view(0, 1).cwd() == std::filesystem::path("/tmp"); }));
}

}  // namespace
