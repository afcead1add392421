// lorv-app as a program: the interface under Qt's offscreen platform in a
// temporary configuration directory, against the real lorv-server.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <thread>

#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "lorv_core/platform/process.hpp"
#include "testing/scoped_env.hpp"
#include "testing/server_process.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace pane = lorv_core::client::pane;
namespace process = lorv_core::platform::process;

using lorv_testing::eventually;

// Whether our child `pid` has ended; reaps it when it has.
bool ended(pid_t& pid) {
    if (pid <= 0) return true;
    if (::waitpid(pid, nullptr, WNOHANG) != pid) return false;
    pid = -1;
    return true;
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (!eventually([&] { return ended(pid); }, 20s)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

class Interface : public ::testing::Test {
protected:
    Interface() {
        std::filesystem::create_directories(dir_ / "home");
        std::filesystem::create_directories(dir_ / "run");
        std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
    }
    ~Interface() override {
        // A server some program of the test started by itself.
        const pid_t recorded = recorded_pid();
        const bool ours = recorded == app_ || recorded == server_;
        stop(app_);
        stop(server_);
        // Asked first: it ends its shells on the way out.
        if (recorded > 0 && !ours && ::kill(recorded, SIGTERM) == 0 &&
            !eventually([&] { return ::kill(recorded, 0) != 0; }, 20s))
            ::kill(recorded, SIGKILL);
    }

    const std::filesystem::path& dir() const { return dir_.path(); }
    pid_t recorded_pid() const {
        auto text = lorv_testing::read_file(dir() / "daemon.pid");
        return text.empty() ? -1 : pid_t(std::atoi(text.c_str()));
    }
    std::string log() const { return lorv_testing::read_file(dir() / "lorv.log"); }
    bool logged(std::string_view text) const { return log().find(text) != std::string::npos; }
    std::size_t times_logged(std::string_view text) const {
        const std::string all = log();
        std::size_t n = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
        return n;
    }
    // The panes the machine's stored tree places in tabs.
    std::vector<std::uint64_t> panes_in_tree() const {
        std::vector<std::uint64_t> out;
        const auto tree = lorv_core::layout::machine::load_machine(dir() / "machine.json");
        for (const auto& w : tree.workspaces)
            for (const auto& t : w.tabs)
                for (auto id : t.root.pane_ids()) out.push_back(id);
        return out;
    }
    std::vector<std::uint64_t> live_pane_ids() const {
        std::vector<std::uint64_t> out;
        if (auto list = panes().list())
            for (const auto& p : *list)
                if (p.alive) out.push_back(p.pane_id);
        return out;
    }
    pane::PaneClient panes() const { return pane::PaneClient(pane::PaneClient::Path{dir() / "daemon.sock"}, 10s); }
    std::size_t live_panes() const {
        auto list = panes().list();
        if (!list) return 0;
        return std::ranges::count_if(*list, [](const auto& p) { return p.alive; });
    }
    bool alive(std::uint64_t pane_id) const {
        auto list = panes().list();
        return list && std::ranges::any_of(*list, [&](const auto& p) { return p.pane_id == pane_id && p.alive; });
    }

    // A live pane whose shell stands in `folder`.
    bool pane_in(const std::filesystem::path& folder) const {
        auto list = panes().list();
        return list && std::ranges::any_of(*list, [&](const auto& p) { return p.alive && p.cwd == folder.string(); });
    }

    void start_server() {
        server_ = lorv_testing::spawn_server_daemon(dir());
        ASSERT_GT(server_, 0);
        ASSERT_TRUE(eventually([&] { return panes().version().has_value(); })) << diagnostics();
    }
    // A shell of the user's on the running server, left running detached.
    void users_shell(std::uint64_t& pane_id) {
        pane::SpawnOptions shell;
        shell.size = {80, 24, 0, 0};
        shell.shell = lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", "sleep 600"}, false};
        auto session = panes().spawn(shell);
        ASSERT_TRUE(session) << session.error().to_string();
        pane_id = session->pane_id();
        ASSERT_TRUE(std::move(*session).detach());
    }
    void start_app() {
        app_ = lorv_testing::spawn_program("lorv-app", {"--config-dir", dir().string()}, dir() / "app.err");
        ASSERT_GT(app_, 0);
    }
    // A second lorv-app, run to its end.
    process::Output run_app(std::vector<std::string> args) {
        args.insert(args.begin(), {"--config-dir", dir().string()});
        process::Command c{lorv_testing::program("lorv-app").string(), std::move(args)};
        c.timeout = 120s;
        auto out = process::run(c);
        EXPECT_TRUE(out.has_value());
        return out ? *out : process::Output{};
    }
    std::string diagnostics() const {
        return "log:\n" + log() + "\napp.err:\n" + lorv_testing::read_file(dir() / "app.err") + "\nserver.err:\n" +
               lorv_testing::read_file(dir() / "server.err");
    }

    lorv_testing::TempDir dir_;
    lorv_testing::ScopedEnv home_{"HOME", (dir_ / "home").c_str()};
    lorv_testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
    // The login-shell PATH import runs a quick shell with no rc files.
    lorv_testing::ScopedEnv shell_{"SHELL", "/bin/sh"};
    lorv_testing::ScopedEnv qpa_{"QT_QPA_PLATFORM", "offscreen"};
    lorv_testing::ScopedEnv log_level_{"LORV_LOG", "info"};
    // No desktop session: nothing of the user's session bus is touched.
    lorv_testing::ScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str()};
    lorv_testing::ScopedEnv config_{"LORV_CONFIG_DIR", nullptr};
    pid_t server_ = -1;
    pid_t app_ = -1;
};

// A headless server holding a shell is the user's: the interface uses it as
// it is and the shell lives on.
TEST_F(Interface, UsesARunningHeadlessServerThatHoldsShells) {
    start_server();
    std::uint64_t users_pane = 0;
    ASSERT_NO_FATAL_FAILURE(users_shell(users_pane));
    ASSERT_TRUE(eventually([&] { return live_panes() == 1; })) << diagnostics();

    start_app();
    ASSERT_TRUE(eventually([&] { return logged("control link to the local daemon is up"); }, 120s)) << diagnostics();
    EXPECT_FALSE(ended(server_)) << diagnostics();
    EXPECT_EQ(recorded_pid(), server_);
    // The window's own pane joins the user's shell on that server.
    EXPECT_TRUE(alive(users_pane));
    EXPECT_TRUE(eventually([&] { return live_panes() == 2; }, 60s)) << diagnostics();
    EXPECT_FALSE(logged("stopping the headless server")) << diagnostics();
}

// Launched again, the interface shows the workspace it left open with the
// shells it had, rather than a fresh shell in place of them.
TEST_F(Interface, ARelaunchShowsTheWorkspacesShellsAgain) {
    // A server that holds a shell of the user's is used as it is, so the
    // window's shell lives there too and outlives the interface.
    start_server();
    std::uint64_t users_pane = 0;
    ASSERT_NO_FATAL_FAILURE(users_shell(users_pane));
    start_app();
    ASSERT_TRUE(eventually([&] { return logged("control link to the local daemon is up"); }, 120s)) << diagnostics();
    ASSERT_TRUE(eventually([&] { return live_panes() == 2; }, 60s)) << diagnostics();
    const auto first = live_pane_ids();
    std::vector<std::uint64_t> windows;
    std::ranges::copy_if(first, std::back_inserter(windows), [&](auto id) { return id != users_pane; });
    // The window's tab has reached the machine's tree.
    ASSERT_TRUE(eventually([&] { return panes_in_tree() == windows; }, 60s)) << diagnostics();
    stop(app_);
    ASSERT_EQ(live_pane_ids(), first) << "the shells outlive the interface";

    start_app();
    ASSERT_TRUE(eventually([&] { return times_logged("control link to the local daemon is up") == 2; }, 120s)) << diagnostics();
    ASSERT_TRUE(eventually([&] { return logged("rebuilding 1 tab(s) of workspace"); }, 60s)) << diagnostics();
    // Give a wrongly started first shell time to show up.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(live_pane_ids(), first) << diagnostics();
    EXPECT_EQ(panes_in_tree(), windows) << diagnostics();
}

// A headless server with no live pane is kept as well: the interface never
// runs a server of its own.
TEST_F(Interface, UsesAnIdleHeadlessServerAsItIs) {
    start_server();
    ASSERT_EQ(live_panes(), 0u);

    start_app();
    ASSERT_TRUE(eventually([&] { return logged("control link to the local daemon is up"); }, 120s)) << diagnostics();
    EXPECT_FALSE(ended(server_)) << diagnostics();
    EXPECT_EQ(recorded_pid(), server_);
    EXPECT_TRUE(eventually([&] { return live_panes() == 1; }, 60s)) << diagnostics();
}

// Started with no server, the interface starts the headless one: its shells
// live in that process, so killing the window takes none of them, and each
// relaunch shows the same shells again.
TEST_F(Interface, AFreshStartRunsTheShellsInAServerProcessThatOutlivesAKilledWindow) {
    start_app();
    ASSERT_TRUE(eventually([&] { return logged("control link to the local daemon is up"); }, 120s)) << diagnostics();
    ASSERT_TRUE(eventually([&] { return live_panes() == 1; }, 60s)) << diagnostics();
    const pid_t server = recorded_pid();
    ASSERT_GT(server, 0);
    EXPECT_NE(server, app_);
    EXPECT_NE(::getsid(server), ::getsid(app_)) << "the server runs in a session of its own";
    auto argv = lorv_core::platform::proc_info::cmdline(server);
    ASSERT_TRUE(argv);
    EXPECT_NE(std::ranges::find(*argv, std::string("--daemon")), argv->end());
    const auto shells = live_pane_ids();
    ASSERT_TRUE(eventually([&] { return panes_in_tree() == shells; }, 60s)) << diagnostics();

    for (int round = 1; round <= 3; ++round) {
        ::kill(app_, SIGKILL);
        ASSERT_TRUE(eventually([&] { return ended(app_); }, 20s));
        EXPECT_EQ(live_pane_ids(), shells) << "round " << round << ": the shells outlive a killed window";
        EXPECT_EQ(recorded_pid(), server);
        start_app();
        ASSERT_TRUE(eventually([&] { return times_logged("control link to the local daemon is up") == std::size_t(round + 1); },
                               120s))
            << diagnostics();
        ASSERT_TRUE(eventually([&] { return times_logged("rebuilding 1 tab(s) of workspace") == std::size_t(round); }, 60s))
            << diagnostics();
        EXPECT_EQ(live_pane_ids(), shells) << "round " << round << diagnostics();
        EXPECT_EQ(recorded_pid(), server);
    }
}

// A second lorv-app asked to open a folder hands the request to the running
// interface and ends; the first receives it.
TEST_F(Interface, ASecondLaunchHandsItsOpenRequestToTheRunningInterface) {
    start_app();
    ASSERT_TRUE(eventually([&] { return logged("control link to the local daemon is up"); }, 120s)) << diagnostics();
    const pid_t server = recorded_pid();
    auto folder = dir() / "home";

    auto second = run_app({"--open-path", folder.string()});
    EXPECT_TRUE(second.success()) << process::describe_status(second) << "\n"
                                  << second.err << diagnostics();
    ASSERT_TRUE(eventually([&] { return logged("open request handed over: " + folder.string()); }, 60s))
        << diagnostics();
    EXPECT_FALSE(ended(app_)) << diagnostics();
    EXPECT_EQ(recorded_pid(), server);  // the second one started no server of its own
    // The running interface opened a tab there.
    EXPECT_TRUE(eventually([&] { return pane_in(folder); }, 60s)) << diagnostics();
}

// `lorv PATH` asks the running interface for a tab in that folder.
TEST_F(Interface, TheCommandLineClientOpensATabInTheRunningInterface) {
    start_app();
    ASSERT_TRUE(eventually([&] { return logged("control link to the local daemon is up"); }, 120s)) << diagnostics();
    ASSERT_TRUE(eventually([&] { return live_panes() == 1; }, 60s)) << diagnostics();
    const auto folder = dir() / "home" / "project";
    std::filesystem::create_directories(folder);

    process::Command c{lorv_testing::program("lorv").string(), {folder.string()}};
    c.env = {{"LORV_CONFIG_DIR", dir().string()}};
    c.timeout = 60s;
    auto out = process::run(c);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->success()) << out->err;
    EXPECT_TRUE(eventually([&] { return pane_in(folder); }, 60s)) << diagnostics();
    EXPECT_EQ(live_panes(), 2u);
    EXPECT_FALSE(ended(app_)) << diagnostics();
}

}  // namespace

namespace {

// Asked for its usage, lorv-app prints it and ends: no server is started and,
// with no display to open, nothing aborts or leaves a crash report.
TEST_F(Interface, HelpPrintsTheUsageAndStartsNothing) {
    lorv_testing::ScopedEnv no_display{"DISPLAY", nullptr};
    lorv_testing::ScopedEnv xcb{"QT_QPA_PLATFORM", "xcb"};
    for (const char* flag : {"--help", "-h"}) {
        auto out = run_app({flag});
        EXPECT_EQ(out.code, std::optional<int>(0)) << flag << ": " << out.err;
        EXPECT_TRUE(out.out.starts_with("Usage: lorv-app")) << out.out;
        EXPECT_NE(out.out.find("--open-path PATH"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir() / "daemon.sock"));
    EXPECT_FALSE(std::filesystem::exists(dir() / "daemon.pid"));
    EXPECT_FALSE(std::filesystem::exists(dir() / "crash.log"));
    EXPECT_EQ(live_panes(), 0u);
}

}  // namespace
