// Which workspace a window shows, against the real server and its
// workspace tree: switching keeps the old workspace's shells (an empty,
// disposable one is removed), adopting builds the workspace's tabs,
// coming back keeps each split's focused pane, and stopping or deleting a
// workspace asks first and then ends its shells.

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/wire/control_socket.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;
using lorv_app::pane_tree::Axis;
namespace sync = lorv_app::layout_sync;
namespace cc = lorv_core::client::control;
namespace control = lorv_core::wire::control;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;

// Drives a live window through switching, adopting, stopping and deleting workspaces, and checks
// the outcome in three places: the window's own state, the app's workspace store and the tree held
// by the server. Set-up connects a control client, hands it to the app as the local machine's link
// and registers the window's workspace under one id in all three. Tests start sleeping shells, act
// on the window and then poll, because the server and the window catch up with each other
// asynchronously. The last test needs no window and checks the order of workspace slots on plain
// data.
class WindowWorkspaceTest : public WindowServerTest {
protected:
    // Shared with the app's local link, so a test that asks for the tree uses the same connection
    // as the window's own requests.
    std::shared_ptr<cc::ControlClient> client;

    void SetUp() override {
        // Installed with no views before the base set-up runs, so no workspace from an earlier
        // session can turn up in a test.
        WorkspaceStore::install(app, WindowViews{});
        WindowServerTest::SetUp();
        auto path = lorv_core::wire::control_socket::control_socket_path();
        ASSERT_TRUE(path);
        // The server may not accept connections yet. A failed handshake has already used up its
        // stream, so each attempt connects anew instead of retrying on the old one.
        ASSERT_TRUE(eventually([&] {
            auto stream = lorv_core::wire::transport::connect_path(*path);
            if (!stream) return false;
            control::ControlHello hello;
            hello.client_token = "window-test";
            hello.client_hostname = "window-test";
            auto c = cc::ControlClient::over_unix(std::move(*stream), hello, [](control::ControlEvent) {});
            if (!c) return false;
            client = std::shared_ptr<cc::ControlClient>(std::move(*c));
            return true;
        }));
        sync::set_link(app, lorv_core::config::HostId::local(), client);
        // The window's workspace is a claimed one, on the server's tree.
        const auto ws = WorkspaceStore::claim(app, std::nullopt);
        // The window takes the claimed id before the server creates the workspace under that same
        // id. With different ids the tests would look up one workspace in the store and another on
        // the tree.
        act([&](w::LorvApp& s, auto&) { s.workspace_id = ws; });
        ASSERT_TRUE(client->call_full(control::req::WorkspaceCreate{std::string("first"), ws}));
    }
    // Asks the server anew on each call. A failed request counts as not there, so a wait for the
    // workspace to appear just goes on polling.
    bool on_tree(const w::WorkspaceId& ws) {
        auto tree = sync::machine_get(*client);
        if (!tree) return false;
        for (const auto& w : tree->workspaces)
            if (w.id == ws) return true;
        return false;
    }
    // The pointer goes into the store's own list, so look the view up again after anything that
    // may add or remove views. Null means the store has forgotten the workspace; a closed one
    // still has its view.
    const WindowView* view_of(const w::WorkspaceId& ws) {
        for (const auto& v : WorkspaceStore::try_store(app)->views)
            if (v.id == ws) return &v;
        return nullptr;
    }
    // The tree sync has seen the workspace empty on its machine.
    void seen_empty(const w::WorkspaceId& ws) {
        // Both parts matter: an empty mirror says there are no tabs, and the informed flag says
        // that this was really learned. A workspace without such a record is kept when the window
        // leaves it.
        auto& st = sync::get_or_insert(app, ws);
        st.informed = true;
        st.store_mirror(sync::WsMirror{});
    }
    std::vector<std::uint64_t> start_two_panes() {
        // The sleeps keep both shells running while the test works. The returned ids are in leaf
        // order: ids[0] is the tab's first pane and ids[1] the one added by the split.
        act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 120"), cx); });
        act([](w::LorvApp& s, auto& cx) { s.split_into(Axis::Horizontal, sh("sleep 120"), cx); });
        EXPECT_TRUE(all_landed());
        return pane_ids(0);
    }
};

// Three ways of leaving a workspace are compared: with tabs, empty but not known to be so, and
// known to be empty. Only the last may remove it.
TEST_F(WindowWorkspaceTest, SwitchingAwayKeepsAWorkspaceWithTabsAndRemovesAnEmptyDisposableOne) {
    const w::WorkspaceId first = state().workspace_id;
    const auto ids = start_two_panes();
    seen_empty(first);  // even so: the window has tabs

    // Switching to the workspace already shown changes nothing.
    act([&](w::LorvApp& s, auto& cx) { s.switch_workspace(first, cx); });
    EXPECT_EQ(state().tabs.size(), 1u);

    // No id asks for a new workspace, so the window comes out with a new id and no tabs.
    act([](w::LorvApp& s, auto& cx) { s.switch_workspace(std::nullopt, cx); });
    const w::WorkspaceId second = state().workspace_id;
    EXPECT_NE(second, first);
    EXPECT_TRUE(state().tabs.empty());
    // The window has let go of its panes, but their shells must go on running on the server.
    for (auto id : ids) EXPECT_TRUE(alive_on_server(id)) << id;
    EXPECT_TRUE(on_tree(first));
    ASSERT_TRUE(view_of(first));
    // Closed, not gone: the store keeps the view so that the workspace can be opened again.
    EXPECT_FALSE(view_of(first)->open);
    ASSERT_TRUE(view_of(second));
    EXPECT_TRUE(view_of(second)->open);

    // Back to the first: adopting its session reattaches its shells.
    act([&](w::LorvApp& s, auto& cx) { s.switch_workspace(first, cx); });
    EXPECT_EQ(state().workspace_id, first);
    // The session is written by hand with the ids of the running panes. Getting the same ids back
    // afterwards shows that the leaves attached to those shells and started no new ones.
    w::Session session;
    w::SessionPane::Leaf a, b;
    a.pane = ids[0];
    b.pane = ids[1];
    session.tabs.push_back({w::SessionPane::split(Axis::Horizontal, 0.5f, w::SessionPane(a), w::SessionPane(b)), {}, {}, {}});
    act([&](w::LorvApp& s, auto& cx) { s.adopt_workspace(first, session, cx); });
    ASSERT_TRUE(all_landed());
    EXPECT_EQ(pane_ids(0), ids);

    // An empty window on a disposable workspace: switching removes it from
    // the server's tree and the store; one not known to be empty is kept.
    act([](w::LorvApp& s, auto& cx) { s.switch_workspace(std::nullopt, cx); });
    const w::WorkspaceId empty = state().workspace_id;
    (void)client->call_full(control::req::WorkspaceCreate{std::string("empty"), empty});
    // The reply above is ignored, as the window's tree sync may have put the workspace there
    // first. What counts is that it is on the tree before the window leaves it, or its later
    // absence would prove nothing.
    ASSERT_TRUE(eventually([&] { return on_tree(empty); }));
    sync::forget(app, empty);  // its tree not pulled yet
    act([](w::LorvApp& s, auto& cx) { s.switch_workspace(std::nullopt, cx); });
    EXPECT_TRUE(on_tree(empty));
    EXPECT_TRUE(view_of(empty));
    // The window has to show the workspace again so that it can leave it a second time, now with
    // the knowledge that it is empty.
    act([&](w::LorvApp& s, auto& cx) { s.switch_workspace(empty, cx); });
    seen_empty(empty);
    act([](w::LorvApp& s, auto& cx) { s.switch_workspace(std::nullopt, cx); });
    // The server drops the workspace some time after the switch, so this is polled, while the
    // store has to have forgotten it by the time the poll succeeds.
    EXPECT_TRUE(eventually([&] { return !on_tree(empty); }));
    EXPECT_FALSE(view_of(empty));
    EXPECT_TRUE(on_tree(first));
}

TEST_F(WindowWorkspaceTest, SwitchingAwayAndBackKeepsTheFocusedPaneOfASplit) {
    const w::WorkspaceId first = state().workspace_id;
    const auto ids = start_two_panes();
    // Gives nothing while the window has no tabs, so it can be polled while the window is being
    // rebuilt.
    auto focused_pane = [&]() -> std::optional<std::uint64_t> {
        if (state().tabs.empty()) return std::nullopt;
        auto f = state().tabs[0].pane.focused_leaf(window(), app);
        return f ? f->pane_id(app) : std::nullopt;
    };
    // The split's new pane, not its first, has the focus.
    ASSERT_EQ(focused_pane(), ids[1]);
    // Coming back rebuilds the tabs from the server's tree, so the split must have arrived there
    // before the window leaves. Leaving earlier could bring back a single pane or none.
    ASSERT_TRUE(until([&] {
        auto tree = sync::machine_get(*client);
        if (!tree) return false;
        for (const auto& w : tree->workspaces)
            if (w.id == first) return w.tabs.size() == 1 && w.tabs[0].root.contains(ids[1]);
        return false;
    }));

    act([](w::LorvApp& s, auto& cx) { s.switch_workspace(std::nullopt, cx); });
    ASSERT_TRUE(state().tabs.empty());
    act([&](w::LorvApp& s, auto& cx) { s.switch_workspace(first, cx); });
    // Rebuilt from the server's tree, which knows nothing of focus.
    ASSERT_TRUE(until([&] { return every_leaf_landed(state()) && !state().tabs.empty() && pane_ids(0) == ids; }));
    // Checked apart from the panes' arrival, as the focus may settle only after the leaves have
    // landed.
    EXPECT_TRUE(until([&] { return focused_pane() == ids[1]; }));
}

// Answered prompts stay in the platform's list, so the expected count goes from 1 to 2 to 3 and
// the newest question is the last entry.
TEST_F(WindowWorkspaceTest, StopAndDeleteAskThenEndTheShellsAndDeleteForgetsTheWorkspace) {
    const w::WorkspaceId ws = state().workspace_id;
    const auto ids = start_two_panes();

    // Cancelled: nothing changes.
    act([&](w::LorvApp& s, auto& cx) { s.stop_workspace(ws, cx); });
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 1; }));
    EXPECT_EQ(platform.prompts()[0].message, "Stop Workspace \"this workspace\"?");
    EXPECT_EQ(platform.prompts()[0].detail, "2 running shells will be ended.");
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Cancel", "Stop"}));
    // The answer is the index of a button: 0 is Cancel, and 1 is the button that goes ahead.
    ASSERT_TRUE(platform.answer_prompt(0));
    EXPECT_EQ(pane_ids(0), ids);
    for (auto id : ids) EXPECT_TRUE(alive_on_server(id));

    // Stopped: the shells end; the only window stays open on a new empty
    // workspace, and the stopped one keeps its place on the tree, closed.
    act([&](w::LorvApp& s, auto& cx) { s.stop_workspace(ws, cx); });
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 2; }));
    ASSERT_TRUE(platform.answer_prompt(1));
    ASSERT_TRUE(until([&] { return state().workspace_id != ws; }));
    EXPECT_TRUE(state().tabs.empty());
    ASSERT_TRUE(view_of(ws));
    EXPECT_FALSE(view_of(ws)->open);
    // The window moves on before the server has necessarily ended the shells, so their end is
    // polled for.
    EXPECT_TRUE(eventually([&] { return !alive_on_server(ids[0]) && !alive_on_server(ids[1]); }));
    EXPECT_TRUE(on_tree(ws));

    // Deleted: the workspace leaves the tree and the store; the window
    // goes on with a new one.
    const w::WorkspaceId current = state().workspace_id;
    // New shells in the replacement workspace, so that deleting it also has two running shells to
    // count and to end.
    const auto more = start_two_panes();
    // The window's tree sync puts its new workspace on the server.
    ASSERT_TRUE(until([&] { return on_tree(current); }));
    act([&](w::LorvApp& s, auto& cx) { s.delete_workspace(current, cx); });
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 3; }));
    EXPECT_EQ(platform.prompts()[2].message, "Delete Workspace \"this workspace\"?");
    EXPECT_EQ(platform.prompts()[2].detail, "2 running shells will be ended and the layout forgotten.");
    ASSERT_TRUE(platform.answer_prompt(1));
    ASSERT_TRUE(until([&] { return state().workspace_id != current; }));
    EXPECT_TRUE(eventually([&] { return !on_tree(current); }));
    // Unlike a stop, which leaves a closed view behind, a delete leaves no view at all.
    EXPECT_FALSE(view_of(current));
    EXPECT_TRUE(eventually([&] { return !alive_on_server(more[0]) && !alive_on_server(more[1]); }));
}

// Once the machine's tree is known, the question names the workspace as
// the switcher and the window's title do.
TEST_F(WindowWorkspaceTest, TheQuestionNamesTheWorkspaceAsItsMachineDoes) {
    const w::WorkspaceId ws = state().workspace_id;
    start_two_panes();
    ASSERT_TRUE(until([&] { return on_tree(ws); }));
    // The pull finishes later and reports through the callback. Asking before that could still
    // give the fallback name "this workspace", as in the test above; "first" is the name set-up
    // gave on the server.
    bool pulled = false;
    sync::MachineMirrors::refresh(app, lorv_core::config::HostId::local(), [&](App&) { pulled = true; });
    ASSERT_TRUE(until([&] { return pulled; }));
    act([&](w::LorvApp& s, auto& cx) { s.delete_workspace(ws, cx); });
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 1; }));
    EXPECT_EQ(platform.prompts()[0].message, "Delete Workspace \"first\"?");
}

// Deleting what the only window shows takes it to the workspace used last
// that no window shows, its shells and all; a new empty one only when
// there is none.
TEST_F(WindowWorkspaceTest, DeletingTheShownWorkspaceGoesOnWithTheOneUsedLast) {
    // Switching away leaves the first workspace closed with its shells running, which makes it the
    // one to fall back on when the second is deleted.
    const w::WorkspaceId first = state().workspace_id;
    const auto kept = start_two_panes();
    act([](w::LorvApp& s, auto& cx) { s.switch_workspace(std::nullopt, cx); });
    const w::WorkspaceId second = state().workspace_id;
    start_two_panes();
    ASSERT_TRUE(until([&] { return on_tree(second); }));
    act([&](w::LorvApp& s, auto& cx) { s.delete_workspace(second, cx); });
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 1; }));
    ASSERT_TRUE(platform.answer_prompt(1));
    ASSERT_TRUE(until([&] { return state().workspace_id != second; }));
    EXPECT_EQ(state().workspace_id, first);
    // The same pane ids mean that the window reattached to the shells left running and did not
    // start others.
    EXPECT_TRUE(until([&] { return every_leaf_landed(state()) && !state().tabs.empty() && pane_ids(0) == kept; }));
}

// With no shells a stop loses nothing and goes ahead at once. A delete still asks, because the
// layout is lost even then.
TEST_F(WindowWorkspaceTest, StopWithoutRunningShellsAsksNothingAndDeleteAsksWithTheLayoutText) {
    const w::WorkspaceId ws = state().workspace_id;
    act([&](w::LorvApp& s, auto& cx) { s.stop_workspace(ws, cx); });
    ASSERT_TRUE(until([&] { return state().workspace_id != ws; }));
    EXPECT_TRUE(platform.prompts().empty());

    const w::WorkspaceId current = state().workspace_id;
    act([&](w::LorvApp& s, auto& cx) { s.delete_workspace(current, cx); });
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 1; }));
    EXPECT_EQ(platform.prompts()[0].detail, "Its layout and working directories will be forgotten.");
    ASSERT_TRUE(platform.answer_prompt(0));
    // Lets everything that follows the cancelled answer run out first; otherwise the checks below
    // could pass merely because nothing had happened yet.
    platform.run_until_parked();
    EXPECT_EQ(state().workspace_id, current);
    EXPECT_TRUE(view_of(current));
}

// Both questions are cancelled, so the one shell is still running when the second question counts
// it.
TEST_F(WindowWorkspaceTest, OneShellGivesTheSingularTexts) {
    const w::WorkspaceId ws = state().workspace_id;
    act([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("sleep 120"), cx); });
    ASSERT_TRUE(all_landed());
    act([&](w::LorvApp& s, auto& cx) { s.stop_workspace(ws, cx); });
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 1; }));
    EXPECT_EQ(platform.prompts()[0].detail, "1 running shell will be ended.");
    ASSERT_TRUE(platform.answer_prompt(0));
    act([&](w::LorvApp& s, auto& cx) { s.delete_workspace(ws, cx); });
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 2; }));
    EXPECT_EQ(platform.prompts()[1].detail, "1 running shell will be ended and its layout forgotten.");
}

// With another window left there is no need for a replacement workspace: the stopped window simply
// closes. The fixture's own window must not be affected.
TEST_F(WindowWorkspaceTest, StoppingOneOfTwoWindowsClosesIt) {
    const w::WorkspaceId first = state().workspace_id;
    const w::WorkspaceId other = WorkspaceStore::claim(app, std::nullopt);
    // Opened with an empty session, so it has no shells and the stop goes through without a
    // question to answer.
    open_window_from(app, platform, other, w::Session{});
    ASSERT_EQ(lorv_app::window::model::WindowRegistry::count(app), 2u);
    act([&](w::LorvApp& s, auto& cx) { s.stop_workspace(other, cx); });
    ASSERT_TRUE(until([&] { return lorv_app::window::model::WindowRegistry::count(app) == 1; }));
    // The window leaves the registry and the app's list of windows in separate steps, so each is
    // waited for.
    EXPECT_TRUE(until([&] { return app.window_ids().size() == 1; }));
    EXPECT_EQ(state().workspace_id, first);
    EXPECT_FALSE(view_of(other)->open);
}

// The workspace has no tabs here, yet the stop asks: a count that could not be fetched is not
// taken as zero.
TEST_F(WindowWorkspaceTest, AServerThatDoesNotAnswerIsNotStoppedUnasked) {
    const w::WorkspaceId ws = state().workspace_id;
    lorv_core::server::spawn::stop();
    act([&](w::LorvApp& s, auto& cx) { s.stop_workspace(ws, cx); });
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 1; }));
    EXPECT_EQ(platform.prompts()[0].detail, "Its machine could not be reached. Any shells still running there will be ended.");
    ASSERT_TRUE(platform.answer_prompt(0));
    platform.run_until_parked();
    EXPECT_EQ(state().workspace_id, ws);
}

TEST_F(WindowWorkspaceTest, DeleteWithoutALinkToTheServerIsRefusedAndKeepsTheWorkspace) {
    const w::WorkspaceId ws = state().workspace_id;
    // Only the app loses its link. The test keeps its own client, so it can still ask the server
    // whether the workspace is there.
    sync::set_link(app, lorv_core::config::HostId::local(), nullptr);
    act([&](w::LorvApp& s, auto& cx) { s.delete_workspace(ws, cx); });
    platform.run_until_parked();
    // The refusal comes before the question, so the user is not asked to confirm something that
    // cannot be done.
    EXPECT_TRUE(platform.prompts().empty());
    EXPECT_EQ(state().workspace_id, ws);
    EXPECT_TRUE(view_of(ws));
    EXPECT_TRUE(on_tree(ws));
}

TEST(WorkspaceSlots, OpenViewsByRecencyThenClosedOnesUpToNine) {
    std::vector<WindowView> views;
    auto add = [&](bool open, std::uint64_t at) {
        WindowView v;
        v.open = open;
        v.last_active = at;
        views.push_back(v);
        return v.id;
    };
    std::vector<w::WorkspaceId> open, closed;
    // The closed views get times 100 to 104 and the open ones 10 to 16, so each closed view is
    // more recent than each open one. Sorting by time alone would put the closed ones first and
    // fail.
    for (std::uint64_t i = 0; i < 5; ++i) closed.push_back(add(false, 100 + i));
    for (std::uint64_t i = 0; i < 7; ++i) open.push_back(add(true, 10 + i));
    const auto slots = w::workspace_slots(views);
    ASSERT_EQ(slots.size(), 9u);
    // Seven open views fill slots 0 to 6, latest first: slot 0 has time 16 and slot 6 time 10. The
    // two slots left go to the closed views with times 104 and 103, and the other three closed
    // views get none.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(slots[i].workspace, open[6 - i]) << i;
    EXPECT_EQ(slots[7].workspace, closed[4]);
    EXPECT_EQ(slots[8].workspace, closed[3]);

    // Without open views the most recent closed one is the first slot;
    // equal times keep the store's order.
    std::vector<WindowView> only_closed{views[0], views[1]};
    // Both views now have time 100, so only their place in the list can decide which comes first.
    only_closed[1].last_active = only_closed[0].last_active;
    const auto two = w::workspace_slots(only_closed);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].workspace, only_closed[0].id);
    EXPECT_FALSE(two[0].open);
}

}  // namespace
