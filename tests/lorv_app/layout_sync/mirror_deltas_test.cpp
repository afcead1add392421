// A machine's mirrored tree following the deltas its server pushes: each
// kind of delta as a case, and the cases where the mirror has fallen behind.

#include <gtest/gtest.h>

#include "lorv_app/layout_sync/mirror_deltas.hpp"

namespace {

namespace machine = lorv_core::layout::machine;
namespace d = machine::delta;
using lorv_app::layout_sync::apply_to_machine;

// Applies layout deltas to a hand-built tree through apply_to_machine and checks both the tree and
// the returned flag: true when the delta was applied, false when the tree lacks what the delta
// refers to. The cases are tables of functions rather than of finished deltas, because a delta
// needs the workspace and tab ids of the Fixture it is applied to. Every case gets a new Fixture,
// so none sees the changes of another.
machine::Tab tab(std::string name, machine::PaneNode root = machine::PaneNode::leaf(1)) {
    machine::Tab t;
    t.name = std::move(name);
    t.root = std::move(root);
    return t;
}

machine::PaneRecord record(machine::PaneId id, std::optional<std::string> cwd = std::nullopt) {
    machine::PaneRecord r;
    r.id = id;
    r.cwd = std::move(cwd);
    return r;
}

// One workspace "w" with tabs a (a split of panes 1 and 2) and b, and a
// second workspace.
struct Fixture {
    machine::Machine tree;
    machine::WorkspaceId ws = machine::WorkspaceId::new_v4();
    // The tree receives copies of a and b, so these two keep their first state and ids while the
    // deltas change the tree. The cases take the ids they refer to from here.
    machine::Tab a = tab("a", machine::PaneNode::split(machine::Axis::Horizontal, 0.5f, machine::PaneNode::leaf(1),
                                                       machine::PaneNode::leaf(2)));
    machine::Tab b = tab("b", machine::PaneNode::leaf(3));
    Fixture() {
        machine::Workspace w;
        w.id = ws;
        w.name = "w";
        w.tabs = {a, b};
        w.active_tab = a.id;
        tree.workspaces.push_back(w);
        // The second workspace makes the counts telling: a deletion must leave one, and a
        // replacement must leave two.
        tree.workspaces.push_back(machine::Workspace{});
        // Panes 2 and 3 are in the tabs but have no record. Facts about pane 1 therefore replace a
        // record, while facts about pane 9 append one and bring the count to two.
        tree.panes.push_back(record(1));
    }
    // This is "w" only while it stands first. When it is created again or deleted, the other
    // workspace moves to the front, so those cases look at the tree directly.
    machine::Workspace& w() { return tree.workspaces.front(); }
};

TEST(MirrorDeltas, EachKindChangesTheTree) {
    struct Case {
        const char* what;
        // May also change the fixture before it returns the delta, as the case of the last tab
        // closed does.
        std::function<machine::LayoutDelta(Fixture&)> delta;
        std::function<void(Fixture&)> check;
    };
    // Positions past the end are cut to the end: with two tabs, creating at 99 gives index 2 and
    // moving the first to 5 gives index 1. An empty ratio path means the root split.
    const Case cases[] = {
        {"workspace created replaces and appends",
         [](Fixture& f) {
             // It has the id of "w", so the old entry has to go; the new one is appended instead
             // of taking the old place.
             machine::Workspace again;
             again.id = f.ws;
             again.name = "again";
             return d::WorkspaceCreated{again};
         },
         [](Fixture& f) {
             ASSERT_EQ(f.tree.workspaces.size(), 2u);
             EXPECT_EQ(f.tree.workspaces.back().name, "again");
         }},
        {"workspace deleted", [](Fixture&) { return d::WorkspaceDeleted{}; },
         [](Fixture& f) { EXPECT_EQ(f.tree.workspaces.size(), 1u); }},
        {"pane facts replace a record",
         [](Fixture&) { return d::PaneFacts{record(1, "/srv")}; },
         [](Fixture& f) {
             ASSERT_EQ(f.tree.panes.size(), 1u);
             EXPECT_EQ(f.tree.panes[0].cwd, "/srv");
         }},
        {"pane facts append a record", [](Fixture&) { return d::PaneFacts{record(9)}; },
         [](Fixture& f) { EXPECT_EQ(f.tree.panes.size(), 2u); }},
        {"workspace renamed", [](Fixture&) { return d::WorkspaceRenamed{std::nullopt}; },
         [](Fixture& f) { EXPECT_EQ(f.w().name, std::nullopt); }},
        {"workspace touched", [](Fixture&) { return d::WorkspaceTouched{77}; },
         [](Fixture& f) { EXPECT_EQ(f.w().last_active, 77u); }},
        {"active tab changed", [](Fixture& f) { return d::ActiveTabChanged{f.b.id}; },
         [](Fixture& f) { EXPECT_EQ(f.w().active_tab, f.b.id); }},
        {"tab created past the end goes last", [](Fixture&) { return d::TabCreated{99, tab("c")}; },
         [](Fixture& f) {
             ASSERT_EQ(f.w().tabs.size(), 3u);
             EXPECT_EQ(f.w().tabs[2].name, "c");
         }},
        {"tab closed, the last one clears the active tab",
         [](Fixture& f) {
             // With b gone, a is both the last tab and the active one, so closing it leaves
             // nothing to activate.
             f.w().tabs.pop_back();
             return d::TabClosed{f.a.id};
         },
         [](Fixture& f) {
             EXPECT_TRUE(f.w().tabs.empty());
             EXPECT_EQ(f.w().active_tab, std::nullopt);
         }},
        {"tab renamed", [](Fixture& f) { return d::TabRenamed{f.b.id, std::string("bee")}; },
         [](Fixture& f) { EXPECT_EQ(f.w().tabs[1].name, "bee"); }},
        {"tab moved", [](Fixture& f) { return d::TabMoved{f.a.id, 5}; },
         [](Fixture& f) { EXPECT_EQ(f.w().tabs[1].id, f.a.id); }},
        {"tab regrouped", [](Fixture& f) { return d::TabRegrouped{f.a.id, std::string("custom:x")}; },
         [](Fixture& f) { EXPECT_EQ(f.w().tabs[0].sidebar_group, "custom:x"); }},
        {"tab restructured brings its pane record",
         [](Fixture& f) {
             // The copy keeps b's id, which is how the changed tab finds its place at index 1.
             machine::Tab changed = f.b;
             changed.root = machine::PaneNode::leaf(4);
             return d::TabRestructured{changed, record(4)};
         },
         [](Fixture& f) {
             EXPECT_EQ(f.w().tabs[1].root, machine::PaneNode::leaf(4));
             // Pane 4 was unknown to the tree; its record arrives in the same delta as the tab
             // that shows it.
             EXPECT_EQ(f.tree.panes.back().id, 4u);
         }},
        {"ratio changed", [](Fixture& f) { return d::RatioChanged{f.a.id, {}, 0.25f}; },
         [](Fixture& f) { EXPECT_EQ(f.w().tabs[0].root.as_split()->ratio, 0.25f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Built before it is applied, since building it may change the tree.
        auto delta = c.delta(f);
        EXPECT_TRUE(apply_to_machine(f.tree, f.ws, delta));
        c.check(f);
    }
}

// A false result is how a caller learns that the mirror no longer matches the server. Only the
// result is checked here, not what the tree looks like afterwards.
TEST(MirrorDeltas, AMissingWorkspaceTabOrSplitMeansTheMirrorFellBehind) {
    struct Case {
        const char* what;
        // A delta does not name its workspace; the id is passed beside it, so this flag picks an
        // id the tree does not hold.
        bool other_workspace;
        std::function<machine::LayoutDelta(Fixture&)> delta;
    };
    const machine::TabId unknown = machine::TabId::new_v4();
    // The two ratio cases fail for different reasons: in tab a the path leads from the root split
    // into the leaf of pane 1, and in tab b the root itself is a leaf.
    const Case cases[] = {
        {"rename of a workspace it lacks", true, [](Fixture&) { return d::WorkspaceRenamed{std::string("x")}; }},
        {"closing a tab it lacks", false, [&](Fixture&) { return d::TabClosed{unknown}; }},
        {"renaming a tab it lacks", false, [&](Fixture&) { return d::TabRenamed{unknown, std::nullopt}; }},
        {"moving a tab it lacks", false, [&](Fixture&) { return d::TabMoved{unknown, 0}; }},
        {"a ratio path into a leaf", false, [](Fixture& f) { return d::RatioChanged{f.a.id, {machine::Side::A}, 0.3f}; }},
        {"a ratio of a tab without a split", false, [](Fixture& f) { return d::RatioChanged{f.b.id, {}, 0.3f}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const auto ws = c.other_workspace ? machine::WorkspaceId::new_v4() : f.ws;
        EXPECT_FALSE(apply_to_machine(f.tree, ws, c.delta(f)));
    }
}

}  // namespace
