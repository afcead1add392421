// Two real windows on one workspace of a real lorv-server, each in an
// interface process of its own (an application with its own control link):
// a split, a close and a divider moved in one window reach the other
// through layout deltas, and both end up agreeing with the machine's tree.

#include <gtest/gtest.h>

#include "lorv_app/layout_sync/control_side.hpp"
#include "lorv_app/layout_sync/desired.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/window/model/tree_link.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;
using namespace std::chrono_literals;
namespace sync = lorv_app::layout_sync;
namespace machine = lorv_core::layout::machine;
namespace req = lorv_core::wire::control::req;

struct WindowSide : sync_testing::ControlSide {
    Entity<w::LorvApp> root;

    // A window at the workspace, as the windows registry opens one.
    void open_at(const w::WorkspaceId& ws, std::optional<std::string> cwd = std::nullopt) {
        WindowOptions o;
        o.size = {800, 500};
        app.open_window(o, [&](Window& win, App& a) {
            root = w::LorvApp::for_workspace_at(a, win, ws, cwd);
            return AnyView(root);
        });
    }
    // This process's mirrored tree of its machine holds the workspace's tabs.
    bool mirrors_tabs_of(const w::WorkspaceId& ws) {
        const auto* m = sync::MachineMirrors::machine(app, lorv_core::config::HostId::local());
        if (!m) return false;
        for (const auto& w : m->workspaces)
            if (w.id == ws && !w.tabs.empty()) return true;
        return false;
    }
    const w::LorvApp& window() { return *root.read(app); }
    template <class F>
    void act(F&& f) {
        root.update(app, [&](w::LorvApp& s, Context<w::LorvApp>& cx) { f(s, cx); });
        platform.run_until_parked();
    }
    // A tab's tree as the machine holds it; none while a pane has no id.
    std::optional<machine::PaneNode> shape(std::size_t tab = 0) {
        if (tab >= window().tabs.size()) return std::nullopt;
        auto d = sync::desired_node(window().tabs[tab].pane, app);
        if (!d) return std::nullopt;
        return d->to_pane_node();
    }
    std::size_t leaves(std::size_t tab = 0) {
        return tab < window().tabs.size() ? window().tabs[tab].pane.leaves().size() : 0;
    }
};

class WindowTreeSync : public ::testing::Test {
protected:
    void SetUp() override {
        a.connect("window-a");
        a.open_at(ws);
    }
    // A's first tab is on the machine; B, started afterwards, opens a window
    // at the workspace, which waits for the machine's tabs instead of
    // starting a terminal of its own.
    void share_a_tab(std::optional<std::string> cwd = std::nullopt) {
        ASSERT_TRUE(until([&] { return every_leaf_landed(a.window()) && a.idle(ws) && server_workspace().tabs.size() == 1; }));
        b.connect("window-b");
        ASSERT_TRUE(until([&] { return b.mirrors_tabs_of(ws); }));
        b.open_at(ws, std::move(cwd));
        EXPECT_TRUE(b.window().tabs.empty());
    }
    // Runs both processes, the fake clocks moving, until `done` holds.
    bool until(const std::function<bool()>& done) {
        return eventually([&] {
            for (auto* side : {&a, &b}) {
                side->pump();
                side->platform.advance_clock(50ms);
                side->platform.run_until_parked();
            }
            return done();
        },
                          60s);
    }
    machine::Workspace server_workspace() {
        auto reply = a.client().call_full(req::WorkspaceTree{ws});
        if (!reply) return {};
        return *std::get<lorv_core::wire::control::reply::WorkspaceTree>(reply->reply).tree;
    }
    // Both windows, both mirrors and the machine hold the same tabs.
    bool agree() {
        if (!a.idle(ws) || !b.idle(ws) || !every_leaf_landed(a.window()) || !every_leaf_landed(b.window())) return false;
        const auto server = server_workspace();
        if (server.tabs.size() != a.window().tabs.size() || server.tabs.size() != b.window().tabs.size()) return false;
        for (std::size_t i = 0; i < server.tabs.size(); ++i)
            if (a.shape(i) != server.tabs[i].root || b.shape(i) != server.tabs[i].root ||
                a.window().tabs[i].id != server.tabs[i].id || b.window().tabs[i].id != server.tabs[i].id)
                return false;
        return a.state(ws)->mirror->tabs == server.tabs && b.state(ws)->mirror->tabs == server.tabs;
    }

    LocalServer server;
    w::WorkspaceId ws = w::WorkspaceId::new_v4();
    WindowSide a, b;
};

TEST_F(WindowTreeSync, TwoWindowsSeeEachOthersSplitsClosesAndRatios) {
    share_a_tab();
    // B takes the machine's tab, attached to A's pane.
    ASSERT_TRUE(until([&] { return b.leaves() == 1 && every_leaf_landed(b.window()); }));
    EXPECT_EQ(b.window().tabs[0].id, a.window().tabs[0].id);
    EXPECT_EQ(b.shape(), a.shape());

    // A splits: B gets the new pane beside the one it shows.
    a.act([](w::LorvApp& s, auto& cx) { s.split_into(lorv_app::pane_tree::Axis::Horizontal, sh("sleep 60"), cx); });
    ASSERT_TRUE(until([&] { return b.leaves() == 2 && every_leaf_landed(b.window()); }));
    ASSERT_TRUE(until([&] { return agree(); }));
    const auto kept = b.window().tabs[0].pane.terminals().at(0).id();

    // B moves the divider as a drag does: A follows.
    b.act([](w::LorvApp& s, auto& cx) {
        *s.tabs[0].pane.as_split()->ratio = 0.3f;
        s.save_session(cx);
    });
    ASSERT_TRUE(until([&] {
        const auto* split = a.window().tabs[0].pane.as_split();
        return split && std::abs(*split->ratio - 0.3f) < 0.0001f;
    }));

    // B splits the second pane below; A shows three panes.
    b.act([](w::LorvApp& s, auto& cx) {
        s.focus_leaf(s.tabs[0].pane.leaves()[1], cx);
        s.split_into(lorv_app::pane_tree::Axis::Vertical, sh("sleep 60"), cx);
    });
    ASSERT_TRUE(until([&] { return a.leaves() == 3 && every_leaf_landed(a.window()); }));
    ASSERT_TRUE(until([&] { return agree(); }));
    // B's own views were kept, not attached again.
    EXPECT_EQ(b.window().tabs[0].pane.terminals().at(0).id(), kept);

    // A closes its first pane: B's tree collapses the same way.
    a.act([](w::LorvApp& s, auto& cx) {
        s.focus_leaf(s.tabs[0].pane.leaves()[0], cx);
        s.close_pane_inner(true, cx);
    });
    ASSERT_TRUE(until([&] { return b.leaves() == 2; }));
    ASSERT_TRUE(until([&] { return agree(); }));
    EXPECT_NEAR(*a.window().tabs[0].pane.as_split()->ratio, *b.window().tabs[0].pane.as_split()->ratio, 0.0001f);
}

TEST_F(WindowTreeSync, TabsOpenedClosedAndMovedInOneWindowFollowInTheOther) {
    share_a_tab();
    ASSERT_TRUE(until([&] { return b.leaves() == 1; }));

    a.act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 60"), cx); });
    ASSERT_TRUE(until([&] { return b.window().tabs.size() == 2 && every_leaf_landed(b.window()); }));
    ASSERT_TRUE(until([&] { return agree(); }));

    // B puts its second tab first; A's tabs follow.
    const auto second = b.window().tabs[1].id;
    b.act([](w::LorvApp& s, auto& cx) { s.reorder_tabs({1, 0}, cx); });
    ASSERT_TRUE(until([&] { return a.window().tabs[0].id == second; }));

    // B closes it; A is left with the other tab.
    b.act([](w::LorvApp& s, auto& cx) { s.close_tab_inner(0, true, cx); });
    ASSERT_TRUE(until([&] { return a.window().tabs.size() == 1 && a.window().tabs[0].id != second; }));
    ASSERT_TRUE(until([&] { return agree(); }));
}

TEST_F(WindowTreeSync, RequestsParkedWhileTheLayoutIsPendingRunOnceItLands) {
    const auto dir = server.path() / "home";
    share_a_tab(dir.string());
    // The directory B was opened in waits as a parked request; a command
    // for the same directory takes its place.
    EXPECT_TRUE(sync::layout_is_pending(b.app, ws));
    EXPECT_TRUE(sync::park_command_while_pulling(b.app, ws, dir, "echo parked-$((6*7))"));
    ASSERT_EQ(sync::parked_for(b.app, ws).size(), 1u);
    // The machine's tab, then the parked one in that directory, whose shell
    // is handed the command once it has landed (and types it when ready).
    ASSERT_TRUE(eventually([&] {
        a.pump();
        b.pump();
        return b.window().tabs.size() == 2 && every_leaf_landed(b.window());
    }));
    EXPECT_EQ(b.window().tabs[0].id, a.window().tabs[0].id);
    // Nothing is known yet of the directory's repository: the tab starts without a group.
    EXPECT_EQ(b.window().tabs[1].group, std::nullopt);
    const auto* view = b.window().tabs[1].pane.terminals().at(0).read(b.app);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->follow_ups, std::vector<std::string>{"echo parked-$((6*7))"});
    EXPECT_FALSE(sync::layout_is_pending(b.app, ws));
    // The new tab reaches A too.
    ASSERT_TRUE(until([&] { return a.window().tabs.size() == 2 && every_leaf_landed(a.window()); }));
    ASSERT_TRUE(until([&] { return agree(); }));
}

TEST_F(WindowTreeSync, AWorkspaceDeletedElsewhereIsKeptAndTheWindowSaysSo) {
    ASSERT_TRUE(until([&] { return every_leaf_landed(a.window()) && a.idle(ws) && server_workspace().tabs.size() == 1; }));
    const auto tab = a.window().tabs[0].id;
    // Another interface process deletes the workspace on the machine.
    b.connect("deleter");
    ASSERT_TRUE(b.client().call_full(req::WorkspaceRemove{ws}));
    // A still shows it: it says so, and puts it back with its tab.
    ASSERT_TRUE(until([&] { return !a.window().tree_link->notices.empty(); }));
    EXPECT_NE(a.window().tree_link->notices.back().find("deleted"), std::string::npos);
    ASSERT_TRUE(until([&] {
        const auto server = server_workspace();
        return a.idle(ws) && server.tabs.size() == 1 && server.tabs[0].id == tab && a.shape() == server.tabs[0].root;
    }));
    EXPECT_EQ(a.window().tabs.size(), 1u);
}

}  // namespace
