// The operations decided for one tab, deltas applied to a mirror and to a
// window, and the sync record's small queries.

#include "lorv_app/layout_sync/reconcile.hpp"

#include <gtest/gtest.h>

#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_ui/test_platform.hpp"

namespace lorv_app::layout_sync {
namespace {

namespace req = control::req;
using machine::Axis;
using machine::PaneNode;

// Checks the decisions behind the layout sync without a server. reconcile_tab and create_tab
// compare a wanted tab with a mirror, append operations and bring the mirror along.
// apply_to_mirror and the window's apply_delta go the other way and carry a machine's delta into a
// mirror or a window. The last tests query the sync record kept in the app. Trees are written with
// leaf, h and v, and desired turns the same notation into a wanted tree, so one value serves as
// both input and expected result.
PaneNode leaf(PaneId p) { return PaneNode::leaf(p); }
PaneNode h(PaneNode a, PaneNode b, float r = 0.5f) { return PaneNode::split(Axis::Horizontal, r, std::move(a), std::move(b)); }
PaneNode v(PaneNode a, PaneNode b, float r = 0.5f) { return PaneNode::split(Axis::Vertical, r, std::move(a), std::move(b)); }

// Copies the tree node by node; a node that is not a leaf is taken to be a split. The seed of a
// leaf gets nothing but the pane id.
DesiredNode desired(const PaneNode& n) {
    if (const auto* l = n.as_leaf()) return DesiredNode{DesiredNode::Leaf{machine::PaneSeed{l->pane}}};
    const auto* s = n.as_split();
    return DesiredNode{DesiredNode::Split{s->axis, s->ratio, machine::Box<DesiredNode>(desired(*s->a)),
                                          machine::Box<DesiredNode>(desired(*s->b))}};
}

// Reduces operations to their names in order, so a table can state them as one string. The debug
// text is cut at the first space, parenthesis or brace, and each name ends in a semicolon: two
// closes give "PaneClose;PaneClose;", no operations an empty string.
std::string kinds(const Ops& ops) {
    std::string out;
    for (const auto& op : ops) {
        std::string d = control::debug(op);
        out += d.substr(0, d.find_first_of(" ({")) + ";";
    }
    return out;
}

struct Fixture {
    WorkspaceId ws = WorkspaceId::new_v4();
    // The same id goes into the mirror and into the wanted tab, so both stand for one tab that
    // changes.
    TabId tab = lorv_core::base::Uuid::new_v4();
    WsMirror mirror;
    Ops ops;
    Fixture(PaneNode m) { mirror.tabs.push_back(machine::Tab{tab, std::nullopt, std::nullopt, std::move(m)}); }
    // Operations pile up in ops and the mirror moves on with each call, so a test that wants the
    // operations of a single change uses a new Fixture.
    void reconcile(const PaneNode& want) {
        reconcile_tab(ws, mirror, 0, DesiredTab{std::nullopt, std::nullopt, desired(want), tab}, ops);
    }
};

TEST(Reconcile, TheSmallestChangeThatMakesTheTabEqual) {
    struct Case {
        const char* what;
        PaneNode mirror, want;
        std::string ops;
    };
    // A ratio off by 0.00005 is let through, one off by 0.001 is sent. Closing panes 1 and 3
    // collapses both splits around pane 2. The swap needs a ratio operation after the move to
    // arrive at 0.3. When two moves would be needed, the tab is built anew: creating it brings one
    // pane, and three splits add the other three.
    const Case cases[] = {
        {"a ratio within tolerance", h(leaf(1), leaf(2), 0.5f), h(leaf(1), leaf(2), 0.50005f), ""},
        {"a ratio", h(leaf(1), leaf(2), 0.5f), h(leaf(1), leaf(2), 0.501f), "PaneSetRatio;"},
        {"a split to the right", leaf(1), h(leaf(1), leaf(2), 0.4f), "PaneSplit;"},
        {"two closes", h(leaf(1), h(leaf(2), leaf(3))), leaf(2), "PaneClose;PaneClose;"},
        {"a replacement", h(leaf(1), leaf(2)), h(leaf(1), leaf(9)), "PaneReplace;"},
        {"a swap", h(leaf(1), leaf(2), 0.3f), h(leaf(2), leaf(1), 0.3f), "PaneMove;PaneSetRatio;"},
        {"two moves at once", h(h(leaf(1), leaf(2)), h(leaf(3), leaf(4))), h(h(leaf(4), leaf(3)), h(leaf(2), leaf(1))),
         "TabClose;TabCreate;PaneSplit;PaneSplit;PaneSplit;"},
    };
    for (const auto& c : cases) {
        Fixture f(c.mirror);
        f.reconcile(c.want);
        EXPECT_EQ(kinds(f.ops), c.ops) << c.what;
        // The mirror must already show the result although no server has answered. Ratios are left
        // out of this comparison, since the first case sends nothing while its ratios still differ
        // slightly.
        EXPECT_TRUE(same_shape_and_panes(f.mirror.tabs.at(0).root, c.want)) << c.what;
        // The id survives even in the last case, where the tab is closed and created again.
        EXPECT_EQ(f.mirror.tabs.at(0).id, f.tab) << c.what;
    }
}

TEST(Reconcile, OperationsCarryWhereTheyApply) {
    Fixture f(leaf(1));
    // Pane 7 is new and goes in front of pane 1. The operation therefore names pane 1 as the one
    // to split, and its first flag puts the new pane on the first side.
    f.reconcile(v(leaf(7), leaf(1), 0.4f));
    ASSERT_EQ(f.ops.size(), 1u);
    const auto& split = std::get<req::PaneSplit>(f.ops[0]);
    EXPECT_EQ(split.pane, 1u);
    EXPECT_EQ(split.new_pane.pane, 7u);
    EXPECT_EQ(split.axis, Axis::Vertical);
    EXPECT_TRUE(split.first);
    EXPECT_FLOAT_EQ(split.ratio, 0.4f);

    Fixture g(h(leaf(1), v(leaf(2), leaf(3), 0.5f)));
    g.reconcile(h(leaf(1), v(leaf(2), leaf(3), 0.6f)));
    ASSERT_EQ(g.ops.size(), 1u);
    // The path leads from the root to the split whose ratio changes: the divider between panes 2
    // and 3 lies in side B of the root.
    EXPECT_EQ(std::get<req::PaneSetRatio>(g.ops[0]).path, (std::vector<machine::Side>{machine::Side::B}));
}

TEST(Reconcile, ATabIsCreatedTopDown) {
    WsMirror mirror;
    Ops ops;
    const TabId id = lorv_core::base::Uuid::new_v4();
    create_tab(WorkspaceId::new_v4(), mirror, 0,
               DesiredTab{std::string("build"), std::nullopt, desired(h(leaf(1), h(leaf(2), leaf(3)))), id}, ops);
    // The tab starts with one pane and every split adds one more, so three panes take two splits.
    // The title is set by an operation of its own at the end.
    EXPECT_EQ(kinds(ops), "TabCreate;PaneSplit;PaneSplit;TabRename;");
    EXPECT_EQ(std::get<req::PaneSplit>(ops[1]).pane, 1u);
    // Pane 2 exists only after the split before it, so the outer split has to come first.
    EXPECT_EQ(std::get<req::PaneSplit>(ops[2]).pane, 2u);
    EXPECT_EQ(mirror.tabs.at(0).root, h(leaf(1), h(leaf(2), leaf(3))));
    // The new tab also becomes the active one in the mirror.
    EXPECT_EQ(mirror.active_tab, id);
}

TEST(MirrorDeltas, ApplyOrReportThatTheyDidNot) {
    namespace d = machine::delta;
    WsMirror m;
    const TabId t1 = lorv_core::base::Uuid::new_v4(), t2 = lorv_core::base::Uuid::new_v4();
    m.tabs = {machine::Tab{t1, {}, {}, h(leaf(1), leaf(2))}, machine::Tab{t2, {}, {}, leaf(3)}};
    // The mirror takes the ratio as it comes, 0.99, whereas a window limits the same delta to 0.9.
    EXPECT_TRUE(apply_to_mirror(m, d::RatioChanged{t1, {}, 0.99f}));
    EXPECT_FLOAT_EQ(m.tabs[0].root.as_split()->ratio, 0.99f);
    // Side A of this tab is the leaf of pane 1, which has no ratio to change.
    EXPECT_FALSE(apply_to_mirror(m, d::RatioChanged{t1, {machine::Side::A}, 0.5f}));
    // Position 99 is cut to the end, index 1 of two tabs.
    EXPECT_TRUE(apply_to_mirror(m, d::TabMoved{t1, 99}));
    EXPECT_EQ(m.tabs[1].id, t1);
    // t1 is already held, so the old entry has to go as the new one comes in at the front.
    EXPECT_TRUE(apply_to_mirror(m, d::TabCreated{0, machine::Tab{t1, {}, {}, leaf(1)}}));
    EXPECT_EQ(m.tabs.size(), 2u);  // the same id is never held twice
    EXPECT_FALSE(apply_to_mirror(m, d::TabRenamed{lorv_core::base::Uuid::new_v4(), "x"}));
    EXPECT_TRUE(apply_to_mirror(m, d::TabClosed{t1}));
    EXPECT_TRUE(apply_to_mirror(m, d::TabClosed{t2}));
    EXPECT_FALSE(m.active_tab);
}

// Gives each test a window with three tabs of one pane each, panes 1, 2 and 3, whose ids are in
// ids in tab order.
class WindowDeltas : public ::testing::Test {
protected:
    class Window : public SyncedWindow {
    public:
        using SyncedWindow::SyncedWindow;
        // Makes a placeholder instead of a real view and notes what it was told about the pane. A
        // missing record and a record without a directory both leave an empty entry in remembered.
        lorv_core::base::Result<PaneSlot> attach(App& app, PaneId pane, const machine::PaneRecord* record) override {
            remembered.push_back(record ? record->cwd : std::nullopt);
            return PaneSlot::pending(app.new_entity<pane_tree::PendingPane>(
                [&](lorv::ui::Context<pane_tree::PendingPane>&) { return pane_tree::PendingPane({pane}, "t"); }));
        }
        // The directory the machine remembered for each attached pane.
        std::vector<std::optional<std::string>> remembered;
    };
    lorv::ui::TestPlatform platform;
    App app{platform};
    Window window{WorkspaceId::new_v4()};
    std::vector<TabId> ids;
    void SetUp() override {
        for (PaneId p : {1, 2, 3}) {
            ids.push_back(lorv_core::base::Uuid::new_v4());
            // attach does not fail in this class, so its result is taken without a check. These
            // calls also fill remembered.
            window.tabs.push_back(WindowTab{ids.back(), {}, {}, Pane(*window.attach(app, p, nullptr))});
        }
    }
};

TEST_F(WindowDeltas, ClosingTheActiveTabActivatesTheNext) {
    window.active = 1;
    EXPECT_TRUE(window.apply_delta(app, machine::delta::TabClosed{ids[1]}));
    // The index stays 1 while the third tab slides into that place.
    EXPECT_EQ(window.active, 1u);
    EXPECT_EQ(window.tabs[1].id, ids[2]);
}

TEST_F(WindowDeltas, MovesFollowTheActiveTabAndStopAtTheEnd) {
    window.active = 0;
    EXPECT_TRUE(window.apply_delta(app, machine::delta::TabMoved{ids[0], 99}));
    EXPECT_EQ(window.tabs.back().id, ids[0]);
    // The active tab is followed by identity, not by index: it went from 0 to 2, and so does
    // active.
    EXPECT_EQ(window.active, 2u);
}

TEST_F(WindowDeltas, RatiosAreClampedIntoTheOneRange) {
    window.tabs[0].tree = Pane::split_node(pane_tree::Axis::Horizontal, Pane(*window.attach(app, 4, nullptr)),
                                           Pane(*window.attach(app, 5, nullptr)), 0.5f);
    EXPECT_TRUE(window.apply_delta(app, machine::delta::RatioChanged{ids[0], {}, 0.99f}));
    // 0.9 is the upper end of the range a window allows.
    EXPECT_FLOAT_EQ(*window.tabs[0].tree.as_split()->ratio, 0.9f);
    // Side B is the single pane 5, so the path ends at no split.
    EXPECT_FALSE(window.apply_delta(app, machine::delta::RatioChanged{ids[0], {machine::Side::B}, 0.5f}));
}

TEST_F(WindowDeltas, ARestructureKeepsTheViewsOfPanesItStillHas) {
    // The id belongs to the view, not to the pane: a pane 1 attached anew would have a different
    // one. Comparing it afterwards shows that the view was carried over and pane 8 alone was
    // added.
    const auto kept = window.tabs[0].tree.first_leaf()->id();
    machine::Tab tab{ids[0], std::string("renamed"), {}, h(leaf(1), leaf(8))};
    EXPECT_TRUE(window.apply_delta(app, machine::delta::TabRestructured{tab, std::nullopt}));
    EXPECT_EQ(window.tabs[0].tree.first_leaf()->id(), kept);
    EXPECT_EQ(window.tabs[0].tree.leaves().size(), 2u);
    EXPECT_EQ(window.tabs[0].title, "renamed");
    EXPECT_FALSE(window.apply_delta(app, machine::delta::TabRestructured{machine::Tab{lorv_core::base::Uuid::new_v4(), {}, {}, leaf(1)}, {}}));
}

// A pane of the tree that is gone with its server comes back where it was:
// the window's attach hears the directory the machine remembers for it.
TEST_F(WindowDeltas, AttachingAPaneHandsOnWhatTheMachineRemembersOfIt) {
    machine::Machine tree;
    tree.panes.push_back(machine::PaneRecord{.id = 8, .cwd = std::string("/srv/app")});
    tree.panes.push_back(machine::PaneRecord{.id = 9});
    MachineMirrors::store(app, HostId::local(), tree);
    // Drops the three entries left by SetUp, so that what remains comes from the delta.
    window.remembered.clear();
    // The three panes cover the possible cases: 8 has a record with a directory, 9 a record
    // without one, and 10 no record at all. They are attached from left to right, which fixes the
    // order expected below.
    machine::Tab tab{ids[0], {}, {}, h(leaf(8), v(leaf(9), leaf(10)))};
    ASSERT_TRUE(window.apply_delta(app, machine::delta::TabRestructured{tab, std::nullopt}));
    EXPECT_EQ(window.remembered, (std::vector<std::optional<std::string>>{"/srv/app", std::nullopt, std::nullopt}));
}

TEST(SyncRecord, Queries) {
    lorv::ui::TestPlatform platform;
    App app{platform};
    const WorkspaceId ws = WorkspaceId::new_v4();
    // Forgetting a workspace in an app that has no sync record must not create one.
    forget(app, ws);
    EXPECT_FALSE(app.has_global<TreeSync>());
    EXPECT_FALSE(layout_is_pending(app, ws));
    EXPECT_FALSE(workspace_is_disposable(app, ws));
    // The reference leads into the record, and the helpers below change that same record. It must
    // not be used after the forget further down, which removes it.
    WsState& st = get_or_insert(app, ws);
    st.store_mirror(WsMirror{});
    st.in_flight = true;
    // With a mirror in hand, a batch on its way does not make the layout pending.
    EXPECT_FALSE(layout_is_pending(app, ws));
    EXPECT_FALSE(workspace_is_disposable(app, ws));
    mark_window_informed(app, ws);
    // A mirror alone was not enough to call the workspace disposable; its window has to be
    // informed too.
    EXPECT_TRUE(workspace_is_disposable(app, ws));
    // With the mirror held there is no pull to wait for, so the command is refused and left to the
    // caller.
    EXPECT_TRUE(park_command_while_pulling(app, ws, "/a", "make") == false);
    st.drop_mirror(false, true);
    parked_for(app, ws).push_back(ParkedOpen{ParkedOpen::Open{"/a"}});
    EXPECT_TRUE(park_command_while_pulling(app, ws, "/a", "make"));
    // The command takes over the parked open of the same directory instead of standing beside it,
    // so one request is left and it is now a run.
    ASSERT_EQ(st.parked.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ParkedOpen::Run>(st.parked[0].request));
    // No link: the prime is not attempted and leaves the flags for the next.
    start_prime(app, ws);
    EXPECT_FALSE(st.pulling);
    forget(app, ws);
    EXPECT_FALSE(find_state(app, ws));
    // The delay doubles from 2 seconds and stops at 30: the fifth attempt would give 32 and gets
    // 30, as do later ones.
    const std::pair<std::uint32_t, int> delays[] = {{1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 30}, {9, 30}};
    for (auto [attempts, secs] : delays) EXPECT_EQ(rehydrate_delay(attempts).count(), secs) << attempts;
}

// The first id noted for a host has nothing to differ from, and the same id again is no change; a
// different one is reported as a new instance.
TEST(SyncRecord, ANewServerInstanceIsToldApart) {
    lorv::ui::TestPlatform platform;
    App app{platform};
    EXPECT_FALSE(note_instance(app, HostId::local(), "one"));
    EXPECT_FALSE(note_instance(app, HostId::local(), "one"));
    EXPECT_FALSE(note_instance(app, HostId::local(), ""));
    EXPECT_TRUE(note_instance(app, HostId::local(), "two"));
}

TEST(SyncRecord, ANewFarServerIsLoggedForWhatHappened) {
    lorv::ui::TestPlatform platform;
    App app{platform};
    std::vector<std::string> lines;
    // The sink writes into lines, a local of this test, so it has to be replaced before the test
    // ends.
    lorv_core::base::log::install(
        [&](lorv_core::base::log::Level, std::string_view, std::string_view m) { lines.emplace_back(m); },
        lorv_core::base::log::Level::Info);
    const HostId far = HostId::from_connection_key("ssh:dev@far");
    note_instance(app, far, "one", "dev@far");
    EXPECT_TRUE(note_instance(app, far, "two", "dev@far"));
    // Done ahead of the assertion below, which returns from the test when it fails and would leave
    // the sink pointing at a vector that is gone.
    lorv_core::base::log::install({}, lorv_core::base::log::Level::Error);
    // One line for two notes: the first instance seen on a host is not logged.
    ASSERT_EQ(lines.size(), 1u);
    // A server restarted in place keeps its panes: the line names the far
    // machine and claims nothing about them.
    EXPECT_EQ(lines[0], "the lorv-server on dev@far is a new process (one → two); its windows now show the tabs and "
                        "panes its tree holds");
}

}  // namespace
}  // namespace lorv_app::layout_sync
