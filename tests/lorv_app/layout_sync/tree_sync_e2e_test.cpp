// Windows kept in step with their workspace's tree on a real lorv-server:
// two windows, each with a control client of its own (as two interface
// processes would be), see each other's splits, closes and ratio changes
// through layout deltas; a preempting client; a server killed in the middle
// of a batch.

#include <gtest/gtest.h>

#include "control_side.hpp"
#include "lorv_app/pane_tree/pending_pane.hpp"
#include "testing/scoped_env.hpp"
#include "testing/server_process.hpp"

namespace lorv_app::layout_sync {
namespace {

using namespace std::chrono_literals;
namespace ptree = lorv_app::pane_tree;
namespace req = control::req;

// A window whose panes are placeholders that know their pane ids.
class TestWindow : public SyncedWindow {
public:
    using SyncedWindow::SyncedWindow;
    lorv_core::base::Result<PaneSlot> attach(App& app, PaneId pane, const machine::PaneRecord*) override {
        return slot(app, pane);
    }
    static PaneSlot slot(App& app, PaneId pane) {
        return PaneSlot::pending(app.new_entity<ptree::PendingPane>([&](lorv::ui::Context<ptree::PendingPane>&) {
            return ptree::PendingPane(ptree::PendingSpawn{pane}, "test");
        }));
    }
};

// One interface process: its application, its control link, its window.
struct Side : sync_testing::ControlSide {
    std::shared_ptr<TestWindow> window;

    WsState& state() { return *find_state(app, window->workspace); }
    // The window's first tab's tree in the machine's form.
    machine::PaneNode shape(std::size_t tab = 0) { return to_node(window->tabs.at(tab).tree); }
    machine::PaneNode to_node(const Pane& p) {
        if (const auto* l = p.as_leaf()) return machine::PaneNode::leaf(*l->slot.pane_id(app));
        const auto* s = p.as_split();
        return machine::PaneNode::split(s->axis == ptree::Axis::Horizontal ? machine::Axis::Horizontal : machine::Axis::Vertical,
                                        *s->ratio, to_node(*s->first), to_node(*s->second));
    }
    void edit(const std::function<void(Pane&)>& f, std::size_t tab = 0) {
        f(window->tabs.at(tab).tree);
        sync_window(app, *window);
    }
    lorv::ui::EntityId leaf(PaneId pane) {
        for (const auto& s : window->tabs.at(0).tree.leaves())
            if (s.pane_id(app) == pane) return s.id();
        return 0;
    }
};

class TreeSyncE2E : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "home");
        start_server();
    }
    void TearDown() override { lorv_testing::kill_server_daemon(pid); }
    void start_server() {
        pid = lorv_testing::spawn_server_daemon(dir.path());
        ASSERT_GT(pid, 0);
    }
    // Runs both sides until `done` holds.
    bool until(const std::function<bool()>& done) {
        return lorv_testing::eventually([&] {
            a.pump();
            b.pump();
            return done();
        },
                                        30s);
    }
    machine::Workspace server_workspace() {
        auto reply = a.client().call_full(req::WorkspaceTree{ws});
        EXPECT_TRUE(reply) << reply.error().to_string();
        if (!reply) return {};
        return *std::get<control::reply::WorkspaceTree>(reply->reply).tree;
    }
    void open_windows() {
        a.connect("window-a");
        b.connect("window-b");
        a.window = std::make_shared<TestWindow>(ws);
        b.window = std::make_shared<TestWindow>(ws);
        register_window(a.app, a.window);
        register_window(b.app, b.window);
    }
    // Window A opens a tab of panes 101 | 102 and pushes it; B hydrates.
    void share_a_tab() {
        a.window->tabs.push_back(WindowTab{lorv_core::base::Uuid::new_v4(), std::nullopt, std::nullopt,
                                           Pane::split_node(ptree::Axis::Horizontal, Pane(TestWindow::slot(a.app, 101)),
                                                            Pane(TestWindow::slot(a.app, 102)), 0.5f)});
        sync_window(a.app, *a.window);
        ASSERT_TRUE(until([&] { return a.state().mirror && a.state().unsent.empty() && !a.state().in_flight; }));
        // The workspace did not exist: only the machine's "not found" made
        // the prime create it.
        EXPECT_EQ(server_workspace().tabs.size(), 1u);
        hydrate_with(b.app, ws, false, {});
        ASSERT_TRUE(until([&] { return b.window->tabs.size() == 1 && b.state().mirror; }));
        EXPECT_EQ(b.shape(), a.shape());
    }
    bool idle(Side& s) { return s.idle(ws); }
    // Both windows, both mirrors and the machine hold the same single tab,
    // once both sides have nothing left to send or apply.
    void expect_agreement() {
        ASSERT_TRUE(until([&] {
            if (!idle(a) || !idle(b)) return false;
            const auto server = server_workspace();
            return a.state().mirror->tabs == server.tabs && b.state().mirror->tabs == server.tabs;
        }));
        const auto server = server_workspace();
        ASSERT_EQ(server.tabs.size(), 1u);
        EXPECT_EQ(a.window->tabs.size(), 1u);
        EXPECT_EQ(b.window->tabs.size(), 1u);
        EXPECT_TRUE(same_shape_and_panes_ratios(server.tabs[0].root, a.shape()));
        EXPECT_TRUE(same_shape_and_panes_ratios(server.tabs[0].root, b.shape()));
        EXPECT_EQ(a.state().mirror->tabs, server.tabs);
        EXPECT_EQ(b.state().mirror->tabs, server.tabs);
    }
    static bool same_shape_and_panes_ratios(const machine::PaneNode& x, const machine::PaneNode& y) {
        if (x.as_leaf() || y.as_leaf()) return x == y;
        const auto* sx = x.as_split();
        const auto* sy = y.as_split();
        return sx->axis == sy->axis && std::abs(sx->ratio - sy->ratio) < 0.0002f &&
               same_shape_and_panes_ratios(*sx->a, *sy->a) && same_shape_and_panes_ratios(*sx->b, *sy->b);
    }

    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv config{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv_testing::ScopedEnv data{"LORV_DATA_DIR", dir.path().c_str()};
    lorv_testing::ScopedEnv home{"HOME", (dir.path() / "home").c_str()};
    pid_t pid = -1;
    WorkspaceId ws = WorkspaceId::new_v4();
    Side a, b;
};

TEST_F(TreeSyncE2E, TwoWindowsSeeEachOthersSplitsClosesAndRatios) {
    open_windows();
    share_a_tab();

    // B splits 102 with 103 below it; A gets the restructured tab.
    b.edit([&](Pane& p) { p.split_leaf(b.leaf(102), ptree::Axis::Vertical, false, TestWindow::slot(b.app, 103)); });
    ASSERT_TRUE(until([&] { return a.window->tabs[0].tree.leaves().size() == 3; }));
    EXPECT_EQ(a.shape(), b.shape()) << machine::debug_string(a.shape()) << " vs " << machine::debug_string(b.shape());

    // A drags the root divider; B gets the ratio.
    a.edit([&](Pane& p) { *p.as_split()->ratio = 0.3f; });
    ASSERT_TRUE(until([&] { return std::abs(*b.window->tabs[0].tree.as_split()->ratio - 0.3f) < 0.0001f; }));

    // A closes 101; B's tree collapses the same way.
    a.edit([&](Pane& p) { p.close_leaf(a.leaf(101)); });
    ASSERT_TRUE(until([&] { return b.window->tabs[0].tree.leaves().size() == 2; }));
    ASSERT_TRUE(until([&] { return a.state().unsent.empty() && !a.state().in_flight && !b.state().in_flight; }));
    expect_agreement();
}

TEST_F(TreeSyncE2E, APreemptingClientStopsTheWindowsSync) {
    open_windows();
    share_a_tab();
    ASSERT_TRUE(a.client().call_full(req::WorkspaceAttach{ws.to_string()}));
    // Another client takes the workspace over.
    ASSERT_TRUE(b.client().call_full(req::WorkspaceAttach{ws.to_string()}));
    ASSERT_TRUE(until([&] { return a.preempted; }));
    EXPECT_FALSE(a.state().mirror);
    EXPECT_FALSE(a.state().informed);
    EXPECT_FALSE(a.state().pulling);
    // A's edits are no longer pushed; B's reach the machine.
    const auto before = server_workspace();
    a.edit([&](Pane& p) { p.split_leaf(a.leaf(101), ptree::Axis::Vertical, false, TestWindow::slot(a.app, 109)); });
    b.edit([&](Pane& p) { *p.as_split()->ratio = 0.7f; });
    ASSERT_TRUE(until([&] { return b.state().unsent.empty() && !b.state().in_flight; }));
    const auto after = server_workspace();
    EXPECT_FALSE(after.tabs[0].root.contains(109));
    EXPECT_NEAR(after.tabs[0].root.as_split()->ratio, 0.7f, 0.0001f);
    EXPECT_EQ(after.tabs.size(), before.tabs.size());
}

TEST_F(TreeSyncE2E, AServerKilledInTheMiddleOfABatchIsPulledAgain) {
    open_windows();
    share_a_tab();
    // Wait until the machine has written the tab to its file.
    const auto file = dir.path() / "machine.json";
    ASSERT_TRUE(lorv_testing::eventually([&] { return lorv_testing::read_file(file).find("\"102\"") != std::string::npos ||
                                                      lorv_testing::read_file(file).find(": 102") != std::string::npos; },
                                         30s));
    const std::uint64_t generation = a.state().generation;
    // A decides a split; the batch is queued on the pool, and the server dies
    // before it runs.
    a.window->tabs[0].tree.split_leaf(a.leaf(101), ptree::Axis::Vertical, false, TestWindow::slot(a.app, 104));
    sync_window(a.app, *a.window);
    ASSERT_TRUE(a.state().in_flight);
    lorv_testing::kill_server_daemon(pid);
    ASSERT_TRUE(until([&] { return !a.state().in_flight && !a.state().mirror && !a.state().pulling; }));
    EXPECT_GT(a.state().generation, generation);
    EXPECT_TRUE(a.state().unsent.empty());

    // A new server process: the windows start over from its tree.
    start_server();
    a.connect("window-a-again");
    b.connect("window-b-again");
    ASSERT_TRUE(until([&] { return a.state().mirror && b.state().mirror && !a.window->tabs.empty(); }));
    const auto server = server_workspace();
    ASSERT_EQ(server.tabs.size(), 1u);
    EXPECT_FALSE(server.tabs[0].root.contains(104));
    EXPECT_EQ(a.shape(), server.tabs[0].root);
    EXPECT_EQ(b.shape(), server.tabs[0].root);

    // The sync goes on against the new process.
    a.edit([&](Pane& p) { p.split_leaf(a.leaf(102), ptree::Axis::Vertical, true, TestWindow::slot(a.app, 105)); });
    ASSERT_TRUE(until([&] { return b.window->tabs[0].tree.leaves().size() == 3; }));
    ASSERT_TRUE(until([&] { return a.state().unsent.empty() && !a.state().in_flight; }));
    expect_agreement();
}

TEST_F(TreeSyncE2E, EditsMadeWhileTheLinkIsDownArePushedWhenItReturns) {
    open_windows();
    share_a_tab();
    a.client().close();
    a.edit([&](Pane& p) { p.split_leaf(a.leaf(102), ptree::Axis::Horizontal, false, TestWindow::slot(a.app, 106)); });
    a.pump();
    EXPECT_FALSE(a.state().mirror);
    EXPECT_FALSE(a.state().pulling);
    // The same server answers again: the window's state is pushed.
    a.connect("window-a-again");
    ASSERT_TRUE(until([&] { return b.window->tabs[0].tree.leaves().size() == 3; }));
    ASSERT_TRUE(until([&] { return a.state().unsent.empty() && !a.state().in_flight; }));
    expect_agreement();
}

TEST_F(TreeSyncE2E, AWorkspaceDeletedElsewhereIsKeptAndTheWindowSaysSo) {
    open_windows();
    share_a_tab();
    // B's process deletes the workspace on the machine; A still shows it.
    b.window.reset();
    ASSERT_TRUE(b.client().call_full(req::WorkspaceRemove{ws}));
    ASSERT_TRUE(until([&] { return !a.window->notices.empty() && a.state().mirror; }));
    EXPECT_NE(a.window->notices.back().find("deleted"), std::string::npos);
    // Created again under the same id, and A's tab pushed back to it.
    ASSERT_TRUE(until([&] { return a.state().unsent.empty() && !a.state().in_flight && server_workspace().tabs.size() == 1; }));
    EXPECT_EQ(server_workspace().tabs[0].root, a.shape());
}

TEST_F(TreeSyncE2E, APrimeCreatesAWorkspaceItsMachineDoesNotKnowUnderTheChosenName) {
    a.connect("window-a");
    const auto before = machine_get(a.client());
    ASSERT_TRUE(before);
    a.window = std::make_shared<TestWindow>(ws);
    register_window(a.app, a.window);
    get_or_insert(a.app, ws).chosen_name = ChosenName{"mossy-newt", ws};
    a.window->tabs.push_back(WindowTab{lorv_core::base::Uuid::new_v4(), std::nullopt, std::nullopt,
                                       Pane(TestWindow::slot(a.app, 201))});
    sync_window(a.app, *a.window);
    ASSERT_TRUE(until([&] { return a.state().mirror && a.state().unsent.empty() && !a.state().in_flight; }));
    const auto after = machine_get(a.client());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->workspaces.size(), before->workspaces.size() + 1);
    bool named = false;
    for (const auto& w : after->workspaces) named = named || (w.id == ws && w.name == "mossy-newt");
    EXPECT_TRUE(named);
}

TEST_F(TreeSyncE2E, ATabOpenedWhileTheTreeIsOnItsWayJoinsTheMachinesTabsInsteadOfHidingThem) {
    open_windows();
    share_a_tab();
    const TabId shared = a.window->tabs[0].id;
    // A second window comes to the workspace empty and asks for its tree;
    // before the tree arrives, the user opens a tab from the empty page.
    auto c_window = std::make_shared<TestWindow>(ws);
    Side c;
    c.connect("window-c");
    c.window = c_window;
    register_window(c.app, c.window);
    hydrate_with(c.app, ws, false, {});
    const TabId opened = lorv_core::base::Uuid::new_v4();
    c.window->tabs.push_back(WindowTab{opened, std::nullopt, std::nullopt, Pane(TestWindow::slot(c.app, 301))});
    c.window->active = 0;
    sync_window(c.app, *c.window);
    ASSERT_TRUE(lorv_testing::eventually([&] {
        c.pump();
        return c.state().mirror && c.idle(ws) && server_workspace().tabs.size() == 2;
    },
                                         30s));
    // The window shows what the workspace holds: the machine's tab, then the
    // one just opened, which keeps the focus.
    ASSERT_EQ(c.window->tabs.size(), 2u);
    EXPECT_EQ(c.window->tabs[0].id, shared);
    EXPECT_EQ(c.window->tabs[1].id, opened);
    EXPECT_EQ(c.window->active, 1u);
    const auto server = server_workspace();
    EXPECT_EQ(server.tabs[0].id, shared);
    EXPECT_EQ(server.tabs[1].id, opened);
}

}  // namespace
}  // namespace lorv_app::layout_sync
