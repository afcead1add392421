// Quitting while the session server runs inside the interface process:
// the panes move to a headless lorv-server first, so the shells keep
// running there and a new window attaches to them.

#include <signal.h>
#include <unistd.h>

#include "lorv_app/servers/quit_handoff.hpp"
#include "lorv_core/server/handoff.hpp"
#include "lorv_core/server/pidfile.hpp"
#include "lorv_core/wire/transport.hpp"
#include "lorv_app/window/model/window_fixture.hpp"

namespace {

using namespace window_testing;
using lorv_app::pane_tree::Axis;
namespace spawn = lorv_core::server::spawn;

// Reads the pid file anew at each call, so it follows a change of server. Without a record it
// gives -1, which never equals a real process id.
pid_t recorded_server() {
    auto pid = lorv_core::server::pidfile::read();
    return pid ? pid_t(*pid) : -1;
}

// Starts each test with the session server inside the test program itself, under a private
// configuration directory. The variables are declared before the app, so they are in place when it
// is built.
class QuitHandoffTest : public ::testing::Test {
protected:
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv_testing::ScopedEnv home{"HOME", (dir.path() / "home").c_str()};
    lorv_testing::ScopedEnv exe{"LORV_SERVER_EXE", lorv_testing::program("lorv-server").c_str()};
    TestPlatform platform;
    App app{platform};

    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "home");
        // The server of this process, as lorv-app runs it when none answers.
        ASSERT_TRUE(spawn::spawn_in_this_process());
        // Two separate waits: first the server must accept connections, then the pid file must
        // name this process. The tests compare against that record later.
        ASSERT_TRUE(eventually([] { return lorv_core::wire::transport::imp_unix::connect().has_value(); }));
        ASSERT_TRUE(eventually([] { return recorded_server() == ::getpid(); }));
    }
    void TearDown() override {
        // While the record still names this process, a stop would be aimed at the test program
        // itself. Only a server in another process is stopped here.
        if (recorded_server() != ::getpid()) spawn::stop();
        lorv_core::server::handoff::set_embedded(false);
    }
    Entity<w::LorvApp> open(const w::WorkspaceId& ws, std::optional<w::Session> session) {
        return open_window_from(app, platform, ws, std::move(session));
    }
    bool landed(const Entity<w::LorvApp>& e) {
        // A window that has no tabs yet has no leaf to wait for, so the tabs are asked for first.
        return advance_until(platform, [&] { return !e.read(app)->tabs.empty() && every_leaf_landed(*e.read(app)); });
    }
    std::vector<std::uint64_t> ids_of(const Entity<w::LorvApp>& e) { return pane_ids_in(*e.read(app), 0, app); }
    // Maps pane id to whether its shell is alive. If the server cannot be asked, the map is empty
    // and the lookup by id fails in the test.
    std::map<std::uint64_t, bool> listed() {
        std::map<std::uint64_t, bool> out;
        if (auto panes = pt::RemoteTerminal::try_list_panes_on(pt::PaneRoute::local(), std::chrono::seconds(5)))
            for (const auto& p : *panes) out[p.pane_id] = p.alive;
        return out;
    }
};

TEST_F(QuitHandoffTest, QuitHandsTheShellsToAHeadlessServerThatANewWindowUses) {
    // Terminal echo is off, so typed text does not show by itself. Each line comes back with a
    // prefix: typing after and Return shows got:after, which proves that the shell itself
    // answered. The loop also keeps the shell alive.
    const auto echo = sh("stty -echo 2>/dev/null; echo ready; while read l; do echo \"got:$l\"; done");
    const auto ws = w::WorkspaceId::new_v4();
    auto first = open(ws, w::Session{});
    first.update(app, [&](w::LorvApp& s, Context<w::LorvApp>& cx) { s.new_tab_with_cwd(std::nullopt, echo, cx); });
    platform.run_until_parked();
    first.update(app, [&](w::LorvApp& s, Context<w::LorvApp>& cx) { s.split_into(Axis::Horizontal, echo, cx); });
    ASSERT_TRUE(landed(first));
    const auto ids = ids_of(first);
    ASSERT_EQ(ids.size(), 2u);
    // Taken before quitting, while the window still has its panes; the new window is opened from
    // this to find the same ones.
    const w::Session saved = first.read(app)->session_now(app);
    EXPECT_EQ(lorv_core::server::handoff::embedded_live_panes(), 2u);

    lorv_app::servers::quit_keeping_shells(app);
    // With live panes the quit comes only after the move, so the clock has to be advanced until it
    // is requested.
    ASSERT_TRUE(advance_until(platform, [&] { return platform.quit_requested(); }));
    // Another process serves now, with every shell still running.
    const pid_t headless = recorded_server();
    EXPECT_NE(headless, ::getpid());
    // Needed besides the check above, since -1 for no record would also differ from this process.
    EXPECT_GT(headless, 0);
    EXPECT_EQ(lorv_core::server::handoff::embedded_live_panes(), 0u);
    const auto now = listed();
    for (auto id : ids) {
        ASSERT_TRUE(now.contains(id)) << id;
        EXPECT_TRUE(now.at(id)) << id;
    }

    // A new window attaches to them, and they answer.
    auto again = open(ws, saved);
    ASSERT_TRUE(landed(again));
    // Equal ids in equal order mean the window attached to the old panes and did not start new
    // shells.
    EXPECT_EQ(ids_of(again), ids);
    // The second pane, the one made by the split.
    auto pane = again.read(app)->tabs.at(0).pane.terminals().at(1);
    pane.update(app, [](tv::TerminalView& v, Context<tv::TerminalView>& cx) { v.write_user_to_pty("after\r", cx); });
    platform.run_until_parked();
    EXPECT_TRUE(shows(const_cast<tv::TerminalView*>(pane.read(app))->terminal, "got:after"));
}

// No pane was opened, so there is nothing to move: the quit is requested before the call returns,
// with no clock advance, and no other server takes over the record.
TEST_F(QuitHandoffTest, WithNoLivePaneQuitQuitsAtOnceAndTheServerStaysHere) {
    lorv_app::servers::quit_keeping_shells(app);
    EXPECT_TRUE(platform.quit_requested());
    EXPECT_EQ(recorded_server(), ::getpid());
}

TEST_F(QuitHandoffTest, AWindowlessQuitAndStopAsksFirst) {
    lorv_app::servers::quit_stop_windowless(app);
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Quit and Stop Server?");
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Cancel", "Quit and Stop"}));
    // Answer 0 is Cancel, so the application must go on.
    ASSERT_TRUE(platform.answer_prompt(0));
    EXPECT_FALSE(platform.quit_requested());
}

}  // namespace
