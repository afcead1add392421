// A window's connection to another machine with real programs: a local
// lorv-server, and as the other machine the server of a second
// configuration directory reached through `lorv-server --stdio`. A
// successful attempt without a creation waiting leaves the window where it
// was and records what the machine reported; the install watcher of an
// attempt ends with it.

#include <gtest/gtest.h>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/sync_state.hpp"
#include "lorv_app/palette/search.hpp"
#include "lorv_app/servers/install_watch.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/switcher.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/transport.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_ui/test_platform.hpp"
#include "testing/far_server.hpp"

namespace {

using namespace std::chrono_literals;
namespace control = lorv_core::wire::control;
namespace router = lorv_core::wire::router;
namespace srv = lorv_app::servers;
namespace sw = lorv_app::switcher;
namespace w = lorv_app::window::model;
using namespace lorv::ui;
using lorv_core::config::session::RemoteTarget;
namespace phase = lorv_core::wire::install::phase;

class ConnectFar : public lorv_testing::NearAndFarServers {
protected:
    void SetUp() override {
        NearAndFarServers::SetUp();
        lorv::kit::init(app);
        app.set_global(lorv_app::config::Config{});
        lorv_app::workspaces::WorkspaceStore::install(app, std::nullopt);
        sw::install_switcher(app, lorv_app::palette::fuzzy_score);
        target = RemoteTarget{RemoteTarget::LocalStdio{bridge(), bridge_args(false)}};
        WindowOptions o;
        o.size = {800, 500};
        window = app.open_window(o, [this](Window& win, App& a) {
            ws = lorv_app::workspaces::WorkspaceStore::claim(a, std::nullopt);
            state = a.new_entity<w::LorvApp>([&](Context<w::LorvApp>& cx) { return w::LorvApp(cx, win.id(), ws, std::nullopt, 14); });
            return AnyView(state);
        });
        platform.run_until_parked();
    }
    // A workspace made on the far server over a link of the test's own.
    void far_workspace(const std::string& name) {
        auto stream = lorv_core::wire::transport::imp_unix::connect();
        ASSERT_TRUE(stream);
        ASSERT_TRUE(router::negotiate(*stream, router::RouteHeader::local_stdio(bridge(), bridge_args(false))));
        control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, "setup-token", "setup", false};
        auto client = lorv_core::client::control::ControlClient::over_unix(std::move(*stream), hello, nullptr);
        ASSERT_TRUE(client);
        ASSERT_TRUE((*client)->call_full(control::req::WorkspaceCreate{name, std::nullopt}));
    }
    bool settled() {
        for (int i = 0; i < 400; ++i) {
            platform.run_until_parked();
            const auto& r = srv::WindowRemote::of(app, window);
            if (!r.flow || r.flow->failed()) return true;
            platform.advance_clock(100ms);
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    TestPlatform platform;
    App app{platform};
    RemoteTarget target;
    WindowId window = 0;
    w::WorkspaceId ws;
    Entity<w::LorvApp> state;
};

TEST_F(ConnectFar, ASuccessWithoutACreationRecordsTheReportAndStaysPut) {
    far_workspace("far work");
    sw::connect_to_host(app, window, srv::HostChoice{"far", "", target});
    ASSERT_TRUE(srv::WindowRemote::of(app, window).flow);
    ASSERT_TRUE(settled());
    const auto& r = srv::WindowRemote::of(app, window);
    ASSERT_FALSE(r.flow) << (r.flow && r.flow->error ? *r.flow->error : std::string());
    const auto h = target.host_id();
    ASSERT_TRUE(r.host_snapshots.contains(h));
    EXPECT_EQ(r.host_snapshots.at(h).target, target);
    ASSERT_EQ(r.host_snapshots.at(h).rows.size(), 1u);
    EXPECT_EQ(r.host_snapshots.at(h).rows[0].name, "far work");
    EXPECT_TRUE(lorv_app::hosts::HostLinks::of(app).hosts.contains(h));
    EXPECT_EQ(state.read(app)->workspace_id, ws);
    // The machine's groups in the switcher: its reported workspace, known
    // by a stored view now, listed once.
    auto groups = sw::switcher_groups(app, sw::facts_of(app, window));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].state, sw::MachineState::Linked);
    ASSERT_EQ(groups[1].rows.size(), 1u);
    EXPECT_EQ(groups[1].rows[0].name, "far work");
}

// The form asked for a workspace on a machine that refused the first
// attempt (as ssh refuses a key, before a password is saved or a server
// installed); trying again reaches it, and the workspace asked for is made
// and named then.
TEST_F(ConnectFar, AFormsRequestOutlivesAFailedAttemptAndIsMadeWhenTheMachineAnswers) {
    const lorv_testing::TempDir gate;
    const auto open = gate.path() / "machine-answers";
    const std::string script = "test -e '" + open.string() + "' && exec \"$0\" \"$@\"; " +
                               "echo 'Permission denied (publickey).' >&2; exit 255";
    std::vector<std::string> args{"-c", script, bridge()};
    for (auto& a : bridge_args(false)) args.push_back(a);
    const RemoteTarget gated{RemoteTarget::LocalStdio{"/bin/sh", args}};
    const srv::HostChoice choice{"gated", "", gated};
    auto& r = srv::WindowRemote::of(app, window);
    r.pending_create = srv::PendingCreate{"asked", gated};
    sw::connect_to_host(app, window, choice);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(r.flow && r.flow->failed());
    EXPECT_EQ(state.read(app)->workspace_id, ws);
    ASSERT_TRUE(r.parked_create) << "the request waits for the machine";

    lorv_testing::write_file(open, "");
    sw::connect_to_host(app, window, r.flow->choice);  // what Try Again does
    ASSERT_TRUE(settled());
    ASSERT_FALSE(r.flow) << (r.flow && r.flow->error ? *r.flow->error : std::string());
    EXPECT_FALSE(r.parked_create);
    const auto made = state.read(app)->workspace_id;
    EXPECT_NE(made, ws);
    EXPECT_EQ(lorv_app::workspaces::WorkspaceStore::host_of(app, made), gated.host_id().value);
    // Named as asked: the name waits for the machine's tree, or is in it.
    const auto* st = lorv_app::layout_sync::find_state(app, made);
    bool named = st && st->chosen_name && st->chosen_name->name == "asked";
    if (const auto* m = lorv_app::layout_sync::MachineMirrors::machine(app, gated.host_id()))
        for (const auto& w : m->workspaces) named = named || w.name == std::optional<std::string>("asked");
    EXPECT_TRUE(named);
}

TEST(InstallWatch, ARedrawOnlyWhenThePhaseMoves) {
    srv::PhaseSeen seen;
    struct Step {
        std::optional<srv::InstallPhase> phase;
        bool changed;
    } steps[] = {
        {std::nullopt, false},
        {phase::Downloading{10, std::nullopt}, true},
        {phase::Downloading{10, std::nullopt}, false},  // the same count twice
        {phase::Downloading{10, 100}, true},            // the total became known
        {phase::Uploading{10, 100}, true},
        {phase::Restarting{}, true},
        {phase::Restarting{}, false},
        {std::nullopt, true},
    };
    for (const auto& s : steps) EXPECT_EQ(seen.changed(s.phase), s.changed);
}

}  // namespace
