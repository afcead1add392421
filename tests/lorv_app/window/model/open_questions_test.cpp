// The questions a window opened at a workspace asks about servers of another
// version, against a real lorv-server: the local server's mismatch is asked
// by the first window only and a restart keeps the shells; the servers of
// other machines are asked about one after another, and replacing one goes
// through the local server, which reports why it could not.

#include "lorv_app/hosts/remote_connect.hpp"
#include "window_fixture.hpp"

namespace {

using namespace window_testing;
namespace spawn = lorv_core::server::spawn;
namespace install = lorv_core::wire::install;
namespace connect = lorv_app::hosts;
using lorv_core::config::session::RemoteTarget;

class OpenQuestions : public ::testing::Test {
protected:
    LocalServer server;
    TestPlatform platform;
    App app{platform};

    OpenQuestions() {
        // Process-wide records another test may have left.
        (void)spawn::take_mismatched_daemon();
        (void)install::take_mismatched_remote_daemons();
    }
    ~OpenQuestions() override {
        (void)spawn::take_mismatched_daemon();
        (void)install::take_mismatched_remote_daemons();
    }

    // A window opened as the windows registry opens one: a new workspace,
    // fresh with a first terminal.
    Entity<w::LorvApp> open() {
        Entity<w::LorvApp> built;
        WindowOptions o;
        o.size = {800, 500};
        app.open_window(o, [&](Window& win, App& a) {
            built = w::LorvApp::for_workspace_at(a, win, std::nullopt, std::nullopt);
            return AnyView(built);
        });
        platform.run_until_parked();
        return built;
    }
    template <class F>
    bool until(F done) {
        return advance_until(platform, done);
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& p : platform.prompts()) out.push_back(p.message);
        return out;
    }
};

install::MismatchedRemoteDaemon machine(std::string host, std::optional<std::string> version = std::nullopt) {
    return install::MismatchedRemoteDaemon{std::move(host), std::move(version), std::nullopt, "2.0.0"};
}

TEST(RemoteMismatchPrompt, NamesWhatTheMachineRuns) {
    struct Case {
        std::optional<std::string> version, exe;
        std::string running;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "an unknown build"},
        {std::nullopt, "/opt/lorv-server", "an unknown build (from /opt/lorv-server)"},
        {"1.2.0", std::nullopt, "1.2.0"},
        {"1.2.0", "/opt/lorv-server", "1.2.0 (from /opt/lorv-server)"},
    };
    for (const auto& c : cases) {
        const install::MismatchedRemoteDaemon e{"box", c.version, c.exe, "2.0.0"};
        EXPECT_EQ(lorv_app::servers::running_build_text(e), c.running);
        auto p = lorv_app::servers::remote_mismatch_prompt(e);
        EXPECT_EQ(p.title, "Update lorv's server on \"box\"?");
        EXPECT_EQ(p.detail, "box runs server " + c.running +
                                ", which this client (2.0.0) cannot speak. A matching server is installed there, but your "
                                "sessions are on the one already running.\n\nUpdate Server\u2003replaces it with 2.0.0 and "
                                "ends every session it is hosting.\nCancel\u2003leaves box exactly as it is. This window "
                                "will not connect.");
        EXPECT_EQ(p.buttons, (std::vector<std::string>{"Cancel", "Update Server"}));
    }
}

TEST_F(OpenQuestions, TheFirstWindowAsksAboutTheLocalServerAndARestartKeepsItsShell) {
    const spawn::DaemonMismatch note{spawn::DaemonMismatch::Protocol{protocol::DaemonVersion{5, "0.8.0", {}, {}}}};
    spawn::settle_daemon_mismatch(note);
    link_local_server(app, platform);
    auto first = open();
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Restart Server?");
    EXPECT_EQ(platform.prompts()[0].detail, lorv_app::servers::mismatch_prompt(note).detail);
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Quit lorv", "Restart Server"}));
    // The record was taken: a second window does not ask again.
    auto second = open();
    EXPECT_EQ(platform.prompts().size(), 1u);

    ASSERT_TRUE(until([&] { return first.read(app)->tabs.size() == 1 && every_leaf_landed(*first.read(app)); }));
    const auto pane = pane_ids_in(*first.read(app), 0, app);
    // Its tab is on the server.
    ASSERT_TRUE(until([&] {
        auto* st = lorv_app::layout_sync::find_state(app, first.read(app)->workspace_id);
        return st && st->mirror && st->mirror->tabs.size() == 1 && st->unsent.empty() && !st->in_flight;
    }));
    ASSERT_TRUE(platform.answer_prompt(1));
    // The link to the old process goes; once one is up again, the server
    // that swapped itself in place gives back the same shell.
    ASSERT_TRUE(until([&] {
        auto& links = lorv_app::layout_sync::SyncEnv::of(app).links;
        auto it = links.find(lorv_core::config::HostId::local());
        return it != links.end() && !it->second;
    }));
    link_local_server(app, platform);
    ASSERT_TRUE(until([&] { return first.read(app)->tabs.size() == 1 && every_leaf_landed(*first.read(app)); }));
    EXPECT_EQ(pane_ids_in(*first.read(app), 0, app), pane);
    EXPECT_FALSE(first.read(app)->notice);
    EXPECT_FALSE(platform.quit_requested());
    EXPECT_FALSE(spawn::take_mismatched_daemon());
}

TEST_F(OpenQuestions, AnUnansweredLocalQuestionStaysPending) {
    const spawn::DaemonMismatch note{spawn::DaemonMismatch::Predates{}};
    spawn::settle_daemon_mismatch(note);
    open();
    ASSERT_TRUE(platform.answer_prompt(std::nullopt));
    EXPECT_EQ(spawn::take_mismatched_daemon(), std::optional(note));
}

TEST_F(OpenQuestions, OtherMachinesAreAskedLastFirstOneAfterAnother) {
    install::record_remote_mismatches({machine("alpha"), machine("beta", "1.0.0"), machine("gamma")});
    open();
    ASSERT_EQ(titles(), (std::vector<std::string>{"Update lorv's server on \"gamma\"?"}));
    ASSERT_TRUE(platform.answer_prompt(0));
    ASSERT_EQ(titles().size(), 2u);
    EXPECT_EQ(titles()[1], "Update lorv's server on \"beta\"?");
    EXPECT_NE(platform.prompts()[1].detail.find("beta runs server 1.0.0,"), std::string::npos);
    // Dismissed: beta and the one not asked yet wait for the next window.
    ASSERT_TRUE(platform.answer_prompt(std::nullopt));
    EXPECT_EQ(titles().size(), 2u);
    EXPECT_EQ(install::take_mismatched_remote_daemons(),
              (std::vector<install::MismatchedRemoteDaemon>{machine("alpha"), machine("beta", "1.0.0")}));
}

TEST_F(OpenQuestions, CancellingEveryMachineLeavesNothingToAsk) {
    install::record_remote_mismatches({machine("alpha"), machine("beta")});
    open();
    ASSERT_TRUE(platform.answer_prompt(0));
    ASSERT_TRUE(platform.answer_prompt(0));
    EXPECT_EQ(titles().size(), 2u);
    EXPECT_TRUE(install::take_mismatched_remote_daemons().empty());
    open();
    EXPECT_EQ(titles().size(), 2u);
}

TEST_F(OpenQuestions, UpdatingAMachineThisProcessCannotReachSaysSo) {
    install::record_remote_mismatches({machine("local-stdio:/nowhere/lorv-bridge")});
    open();
    ASSERT_TRUE(platform.answer_prompt(1));
    ASSERT_EQ(titles().size(), 2u);
    EXPECT_EQ(titles()[1], "lorv's server on \"local-stdio:/nowhere/lorv-bridge\" was not restarted");
    EXPECT_EQ(platform.prompts()[1].detail,
              "lorv no longer has a way to reach local-stdio:/nowhere/lorv-bridge\n\nSessions still running there are on "
              "the older build. If they are gone, reconnecting starts this build's server.");
    EXPECT_EQ(platform.prompts()[1].buttons, (std::vector<std::string>{"OK"}));
}

TEST_F(OpenQuestions, UpdatingAMachineGoesThroughTheLocalServerWhichReportsWhyItDidNot) {
    // A machine reached through a local program, as a route to it records it.
    const RemoteTarget target{RemoteTarget::LocalStdio{"/bin/cat", {}}};
    ASSERT_TRUE(connect::control_route(target));
    const std::string key = "local-stdio:/bin/cat";
    EXPECT_EQ(connect::origin_host(key), target.host_id());
    install::record_remote_mismatches({machine(key)});
    open();
    ASSERT_TRUE(platform.answer_prompt(1));
    // This server replaces no server of another machine and refuses the route.
    ASSERT_TRUE(until([&] { return titles().size() == 2; }));
    EXPECT_EQ(titles()[1], "lorv's server on \"local-stdio:/bin/cat\" was not restarted");
    EXPECT_TRUE(platform.prompts()[1].detail.starts_with("could not restart lorv's server on local-stdio:/bin/cat: "))
        << platform.prompts()[1].detail;
    EXPECT_TRUE(install::take_mismatched_remote_daemons().empty()) << "asked once";
}

TEST(RemoteConnectHooks, TheInterfaceApprovesInstallsAndRecordsEachMachinesPhase) {
    TestPlatform platform;
    App app{platform};
    connect::register_hooks(app);
    EXPECT_TRUE(app.has_global<connect::HostLinks>());
    EXPECT_EQ(install::install_confirm()->confirm(install::InstallRequest{}), install::InstallDecision::Approve);

    // A machine named by a route this process built, and one it never did.
    const RemoteTarget target{RemoteTarget::LocalStdio{"/usr/bin/lorv-bridge", {"--stdio"}}};
    ASSERT_TRUE(connect::control_route(target));
    const auto known = target.host_id();
    const auto unknown = lorv_core::config::HostId::from_connection_key("elsewhere");
    install::install_progress()->report("local-stdio:/usr/bin/lorv-bridge", install::phase::Downloading{10, std::nullopt});
    install::install_progress()->report("local-stdio:/usr/bin/lorv-bridge", install::phase::Uploading{5, 20});
    install::install_progress()->report("elsewhere", install::phase::Restarting{});
    EXPECT_EQ(connect::install_progress_for(known), std::optional<install::InstallPhase>(install::phase::Uploading{5, 20}));
    EXPECT_EQ(connect::install_progress_for(unknown), std::optional<install::InstallPhase>(install::phase::Restarting{}));
    connect::clear_install_progress(known);
    EXPECT_FALSE(connect::install_progress_for(known));
    EXPECT_TRUE(connect::install_progress_for(unknown));
    connect::clear_install_progress(unknown);

    // An SSH machine is routed by the local server's ssh; a host ssh could
    // take for an option never leaves this process.
    auto hop = connect::control_route(RemoteTarget{RemoteTarget::Alias{"box"}});
    ASSERT_TRUE(hop) << hop.error().to_string();
    EXPECT_EQ(hop->target, lorv_core::wire::router::RouteTarget{lorv_core::wire::router::Ssh{RemoteTarget{RemoteTarget::Alias{"box"}}}});
    EXPECT_EQ(connect::origin_key(*hop), "ssh-alias:box");
    EXPECT_FALSE(connect::control_route(RemoteTarget{RemoteTarget::Alias{"-oProxyCommand=x"}}));
    EXPECT_FALSE(connect::control_route(RemoteTarget{RemoteTarget::Direct{"-l", "box", 22}}));
    install::set_install_confirm(std::make_shared<install::DenyInstall>());
    install::set_install_progress(std::make_shared<install::SilentProgress>());
}

}  // namespace
