// The one drain of every server's pushed events, on the test platform:
// events wait in arrival order until the interface thread drains them, an
// open request counts only from this computer's server, and a takeover
// of a workspace no window shows changes nothing.

#include <gtest/gtest.h>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/servers/drain.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_ui/test_platform.hpp"

namespace {

namespace event = lorv_core::wire::control::event;
namespace rw = lorv_app::servers;
using lorv::ui::App;
using lorv::ui::TestPlatform;
using lorv_app::servers::DrainHooks;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::client::control::observe_event;
using lorv_core::config::HostId;
using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;
using lorv_core::config::session::WorkspaceId;

// Every test here sends events through the same observer and reads what came of them. The open
// hook is replaced by one that only records the path, so opened shows which requests were carried
// out and in what order, without a window.
class Drain : public ::testing::Test {
protected:
    TestPlatform platform;
    App app{platform};
    std::vector<std::optional<std::string>> opened;

    void SetUp() override {
        lorv_app::servers::install_event_observer();
        lorv_app::servers::drain_events(app);  // whatever an earlier test left
        // Set after the drain above, so an open request left by an earlier test cannot end up in
        // opened. The workspace id the hook is given is ignored.
        DrainHooks::of(app).gui_open = [this](App&, const std::optional<std::string>& path,
                                              const std::optional<WorkspaceId>&) { opened.push_back(path); };
    }
};

TEST_F(Drain, EventsWaitForTheDrainAndAreHandledInArrivalOrder) {
    observe_event(HostId::local(), event::GuiOpen{std::string("/one"), std::nullopt});
    observe_event(HostId::local(), event::GuiOpen{std::string("/two"), std::nullopt});
    // Observing an event only queues it: both requests are counted as pending and the hook has not
    // run. One drain then empties the whole queue.
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(lorv_app::servers::pending_events(), 2u);
    lorv_app::servers::drain_events(app);
    EXPECT_EQ(opened, (std::vector<std::optional<std::string>>{"/one", "/two"}));
    EXPECT_EQ(lorv_app::servers::pending_events(), 0u);
}

TEST_F(Drain, AnOpenRequestFromAnotherMachineIsNotCarriedOut) {
    // Apart from its path this is the same request as in the test before; only the host differs.
    // The drain takes the event but does not call the hook.
    observe_event(HostId{42}, event::GuiOpen{std::string("/far"), std::nullopt});
    lorv_app::servers::drain_events(app);
    EXPECT_TRUE(opened.empty());
}

TEST_F(Drain, ATakeoverNamesTheWindowsWorkspaceOnlyWhenItsRemoteIdMatches) {
    const RemoteTarget far{RemoteTarget::LocalStdio{"far-server", {"--stdio"}}};
    const auto remote_ws = WorkspaceId::new_v4();
    // The window has an id of its own, v.id, besides remote_ws, the workspace's id on the far
    // machine. Events carry the remote id as text, while the questions asked of the app below take
    // v.id.
    auto v = WindowView::on_remote(RemoteRef{far, remote_ws, std::nullopt});
    WindowViews views;
    views.views.push_back(v);
    WorkspaceStore::install(app, views);

    // Another workspace of that machine, and the same id on this computer.
    observe_event(far.host_id(), event::Preempted{WorkspaceId::new_v4().to_string(), "laptop"});
    observe_event(HostId::local(), event::Preempted{remote_ws.to_string(), "laptop"});
    lorv_app::servers::drain_events(app);
    // Each of the two events matches in one half only, the first in its machine and the second in
    // its id, so neither may mark the window.
    EXPECT_FALSE(lorv_app::servers::workspace_is_preempted(app, v.id));

    // Machine and id both match now. The name in the event is carried into the status, so the
    // window can tell who took the workspace.
    observe_event(far.host_id(), event::Preempted{remote_ws.to_string(), "laptop"});
    lorv_app::servers::drain_events(app);
    EXPECT_TRUE(lorv_app::servers::workspace_is_preempted(app, v.id));
    EXPECT_EQ(rw::RemoteLinks::status_of(app, v.id), rw::RemoteStatus(rw::status::Preempted{"laptop"}));
}

TEST_F(Drain, ALocalWorkspaceHasNoPaneRouteAndARemoteOneTakesItsRouteLabel) {
    // Asked before any store is installed here, with an id no window has: the answer is empty, not
    // an error.
    EXPECT_EQ(lorv_app::servers::pane_workspace_for(app, WorkspaceId::new_v4()), std::nullopt);
    const RemoteTarget far{RemoteTarget::LocalStdio{"far-server", {"--stdio"}}};
    auto plain = WindowView::on_remote(RemoteRef{far, WorkspaceId::new_v4(), std::nullopt});
    auto blank = WindowView::on_remote(RemoteRef{far, WorkspaceId::new_v4(), std::nullopt});
    // A label of spaces only counts as no label. The route is still found, but it does not fall
    // back to the target's display text, which the untouched view does show.
    blank.label = "   ";
    WindowViews views;
    views.views = {plain, blank};
    WorkspaceStore::install(app, views);
    auto a = lorv_app::servers::pane_workspace_for(app, plain.id);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->label, far.display());
    EXPECT_EQ(a->target, far);
    auto b = lorv_app::servers::pane_workspace_for(app, blank.id);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->label, std::nullopt);
}

}  // namespace
