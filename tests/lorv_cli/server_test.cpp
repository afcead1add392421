// The server verbs through the built client.

#include <gtest/gtest.h>

#include "background.hpp"
#include "cli_testing.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/client/pane_client.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using lorv_cli_testing::lorv;
using lorv_testing::TempDir;

TEST(LorvServer, MachineOptionIsRefused) {
    TempDir dir;
    for (std::string verb : {"start", "stop", "restart", "logs"}) {
        auto r = lorv(dir.path(), {"-m", "box", "server", verb});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "lorv: `lorv server " + verb +
                             "` manages only the server on THIS machine — with -m box it would still have acted on "
                             "the LOCAL server, so it was refused; a remote machine's server lifecycle is handled by "
                             "the install/reconnect flows, not the CLI\n");
    }
}

TEST(LorvServer, StartFailures) {
    TempDir dir;
    auto missing = lorv(dir.path(), {"server", "start"}, {{"LORV_SERVER_EXE", (dir / "nope").string()}});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.starts_with("lorv: could not start " + (dir / "nope").string() + ": ")) << missing.err;

    // A program that exits at once never opens the endpoints.
    auto quits = lorv(dir.path(), {"server", "restart"}, {{"LORV_SERVER_EXE", "/bin/true"}});
    EXPECT_EQ(quits.code, 1);
    EXPECT_TRUE(quits.err.starts_with("lorv: /bin/true (pid ")) << quits.err;
    EXPECT_NE(quits.err.find(") did not open its endpoints within 10s — it had already exited cleanly"),
              std::string::npos)
        << quits.err;
}

// A server that refuses to start says why, and the client passes it on at
// once instead of waiting for endpoints that will never open.
TEST(LorvServer, StartReportsARefusedDirectoryAtOnce) {
    TempDir tmp;
    auto runtime = tmp / ("lorv-" + std::to_string(::geteuid()));
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0777);
    // A configuration directory whose socket path is too long, so the socket
    // goes to the runtime directory that others may enter.
    auto long_dir = tmp / std::string(100, 'd');
    std::filesystem::create_directory(long_dir);
    TempDir open_dir;
    ::chmod(open_dir.path().c_str(), 0777);
    struct Case {
        std::filesystem::path config;
        std::string why;
    } cases[] = {
        {long_dir, "refusing " + runtime.string() + " as this user's private directory: mode 777 lets other users in"},
        {open_dir.path(), "refusing the config directory " + open_dir.path().string() +
                              ": mode 777 lets other users change what is in it"},
    };
    for (const auto& c : cases) {
        lorv_cli_testing::StopOnExit guard(c.config);
        auto r = lorv(c.config, {"server", "start"}, {{"TMPDIR", tmp.path().string()}, {"XDG_RUNTIME_DIR", std::nullopt}});
        EXPECT_EQ(r.code, 1) << c.config;
        EXPECT_NE(r.err.find(") exited with status 1 before it answered — lorv-server: not serving: " + c.why),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("within 10s"), std::string::npos) << r.err;
    }
}

TEST(LorvServer, StartStopAndRestart) {
    TempDir dir;
    lorv_cli_testing::StopOnExit guard(dir.path());
    auto stopped = lorv(dir.path(), {"--json", "server", "stop"});
    EXPECT_EQ(stopped.code, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "{\"stopped\":false,\"running\":false}\n");
    EXPECT_EQ(lorv(dir.path(), {"server", "stop"}).out, "the server is not running\n");

    // With no server, restart is a start.
    auto first = lorv(dir.path(), {"--json", "server", "restart"});
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_TRUE(first.out.starts_with("{\"started\":true,\"pid\":")) << first.out;
    auto again = lorv(dir.path(), {"server", "start"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, "the server is already running\n");

    // In place: a pane started before survives.
    lorv_core::client::pane::PaneClient client(lorv_core::client::pane::PaneClient::Path{dir / "daemon.sock"});
    auto session = client.spawn({.size = {80, 24, 8, 16},
                                 .shell = lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", "echo kept; sleep 60"}, false}});
    ASSERT_TRUE(session) << session.error().to_string();
    std::string pane = "%" + std::to_string(session->pane_id());
    ASSERT_TRUE(std::move(*session).detach());
    auto in_place = lorv(dir.path(), {"server", "restart"});
    EXPECT_EQ(in_place.code, 0) << in_place.err;
    EXPECT_TRUE(in_place.out.starts_with("restarted in place (build ")) << in_place.out;
    EXPECT_TRUE(in_place.out.ends_with("); sessions kept running\n")) << in_place.out;
    auto kept = lorv(dir.path(), {"capture", pane});
    EXPECT_EQ(kept.code, 0) << kept.err;
    EXPECT_NE(kept.out.find("kept"), std::string::npos) << kept.out;

    auto hard = lorv(dir.path(), {"--json", "server", "restart", "--hard"});
    EXPECT_EQ(hard.code, 0) << hard.err;
    EXPECT_TRUE(hard.out.starts_with("{\"restarted\":true,\"in_place\":false,\"sessions_kept\":false,\"start\":{"
                                     "\"started\":true,"))
        << hard.out;

    auto stop = lorv(dir.path(), {"server", "stop"});
    EXPECT_EQ(stop.code, 0) << stop.err;
    EXPECT_EQ(stop.out, "stopped\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "daemon.sock"));
}

// A server that holds its seat and socket but never answers (here: stopped
// by a signal) must neither hang the client nor stay: stop reaps it.
TEST(LorvServer, StopReapsAServerThatDoesNotAnswer) {
    TempDir dir;
    lorv_cli_testing::StopOnExit guard(dir.path());
    ASSERT_EQ(lorv(dir.path(), {"server", "start"}).code, 0);
    auto status = lorv(dir.path(), {"--json", "status"});
    auto parsed = lorv_core::base::json::parse(status.out);
    ASSERT_TRUE(parsed) << status.out << status.err;
    int pid = (*parsed)["pid"].get<int>();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    auto stop = lorv(dir.path(), {"--json", "server", "stop"});
    ::kill(pid, SIGCONT);
    EXPECT_EQ(stop.code, 0) << stop.err;
    EXPECT_EQ(stop.out, "{\"stopped\":true,\"stranded\":true,\"pid\":" + std::to_string(pid) + "}\n");
    EXPECT_EQ(lorv(dir.path(), {"server", "stop"}).out, "the server is not running\n");
}

// Whether nothing answers at the socket: refused, or no socket file.
bool refused(const std::filesystem::path& socket) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
                   (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return refused;
}

// Whether the process has ended or sleeps between two attempts (a client
// waiting out a restart: the verbs below sleep for nothing else). The test
// is its parent, so it may read the system call the client is blocked in.
bool ended_or_pausing(pid_t pid) {
    if (pid <= 0 || lorv_cli_testing::process_gone(pid)) return true;
    auto call = lorv_testing::read_file("/proc/" + std::to_string(pid) + "/syscall");
    auto number = call.substr(0, call.find(' '));
    return number == std::to_string(SYS_clock_nanosleep)
#ifdef SYS_nanosleep
           || number == std::to_string(SYS_nanosleep)
#endif
        ;
}

// While the server replaces itself in place its sockets refuse connections
// for a moment; verbs that meet them then wait for the new image instead of
// failing. The stand-in server becomes the new image only when the test
// says so: as soon as one verb has met the closed sockets and paused to try
// again, so that the new image's start-up has as much of the verbs' patience
// as can be left to it.
TEST(LorvServer, VerbsRideThroughAnInPlaceRestart) {
    TempDir dir;
    lorv_cli_testing::StopOnExit guard(dir.path());
    auto go = dir / "go";
    auto held = dir / "held-server";
    lorv_testing::write_file(held, "#!/bin/sh\ncase \" $* \" in *\" --handoff \"*)\n  n=0\n  while [ ! -e '" +
                                       go.string() +
                                       "' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done;;\nesac\nexec '" +
                                       lorv_testing::program("lorv-server").string() + "' \"$@\"\n");
    std::filesystem::permissions(held, std::filesystem::perms::owner_all);
    std::vector<std::pair<std::string, std::optional<std::string>>> env{{"LORV_SERVER_EXE", held.string()}};
    ASSERT_EQ(lorv(dir.path(), {"server", "start"}, env).code, 0);

    lorv_core::client::pane::PaneClient client(lorv_core::client::pane::PaneClient::Path{dir / "daemon.sock"});
    auto session = client.spawn(
        {.size = {80, 24, 8, 16},
         .shell = lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", "echo kept; sleep 600"}, false}});
    ASSERT_TRUE(session) << session.error().to_string();
    std::string pane = "%" + std::to_string(session->pane_id());
    ASSERT_TRUE(std::move(*session).detach());

    lorv_cli_testing::Run restart;
    std::thread restarting([&] { restart = lorv(dir.path(), {"server", "restart"}, env); });
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
        gone = refused(dir / "daemon.sock") && refused(dir / "control.sock");
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<std::vector<std::string>> verbs = {
        {"ls"},
        {"status"},
        {"pane", "ls", "--all"},
        {"procs", pane},
        {"capture", pane},
        {"send", pane, "x"},
        {"run", "--", "true"},
    };
    std::vector<std::unique_ptr<lorv_cli_testing::Background>> runs;
    for (std::size_t i = 0; i < verbs.size(); ++i)
        runs.push_back(std::make_unique<lorv_cli_testing::Background>(
            dir.path(), dir / ("verb" + std::to_string(i)), verbs[i]));
    bool met = false;
    for (int i = 0; i < 3000 && !met; ++i) {
        met = std::any_of(runs.begin(), runs.end(), [](const auto& r) { return ended_or_pausing(r->pid()); });
        if (!met) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lorv_testing::write_file(go, "");
    // `server restart` itself is not judged: its own wait for the new image
    // ran while the test held it back.
    restarting.join();
    ASSERT_TRUE(gone) << "the old server never let go of its sockets";
    ASSERT_TRUE(met) << "no verb met the closed sockets";
    for (std::size_t i = 0; i < verbs.size(); ++i) {
        int status = runs[i]->wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << verbs[i][0] << ": " << runs[i]->errors() << "(server restart: " << restart.err << ")";
    }
    // The sessions came through: the pane still shows what it printed.
    EXPECT_NE(runs[4]->text().find("kept"), std::string::npos) << runs[4]->text();
}

TEST(LorvServer, LogsTailTheLogFile) {
    TempDir dir;
    std::string path = (dir / "lorv.log").string();
    auto none = lorv(dir.path(), {"server", "logs"});
    EXPECT_EQ(none.out, path + "\nno log file yet — set LORV_LOG=info before starting the server\n");
    EXPECT_EQ(lorv(dir.path(), {"--json", "server", "logs"}).out, "{\"path\":\"" + path + "\",\"lines\":[]}\n");

    lorv_testing::write_file(dir / "lorv.log", "a\r\nb\nc\n");
    EXPECT_EQ(lorv(dir.path(), {"server", "logs"}).out, path + "\na\nb\nc\n");
    std::string hundred;
    for (int i = 1; i <= 100; ++i) hundred += "line " + std::to_string(i) + "\n";
    lorv_testing::write_file(dir / "lorv.log", hundred);
    auto tail = lorv(dir.path(), {"server", "logs"});
    std::string expected = path + "\n";
    for (int i = 61; i <= 100; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(tail.out, expected);

    // A log that cannot be read as a file gets the hint, not an empty tail.
    TempDir other;
    std::filesystem::create_directories(other / "lorv.log");
    auto unreadable = lorv(other.path(), {"server", "logs"});
    EXPECT_EQ(unreadable.code, 0) << unreadable.err;
    EXPECT_EQ(unreadable.out,
              (other / "lorv.log").string() + "\nno log file yet — set LORV_LOG=info before starting the server\n");
}

// The server executable is looked for beside the client, then on PATH; a
// copy of the client in a directory of its own shows which one is started.
TEST(LorvServer, ExecutableBesideTheClientThenOnPath) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir / "client");
    fs::create_directories(dir / "onpath");
    fs::copy_file(lorv_testing::program("lorv"), dir / "client" / "lorv");
    // Each stand-in starts the real server under its own name.
    auto stand_in = [&](const fs::path& at) {
        lorv_testing::write_file(at, "#!/bin/sh\nexec '" + lorv_testing::program("lorv-server").string() + "' \"$@\"\n");
        fs::permissions(at, fs::perms::owner_all);
    };
    stand_in(dir / "onpath" / "lorv-server");
    struct Case {
        std::string name;
        bool beside_is_file;
        std::optional<std::string> override_exe;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"a directory beside the client is skipped", false, std::nullopt, dir / "onpath" / "lorv-server"},
        {"an empty override counts as unset", false, std::string(), dir / "onpath" / "lorv-server"},
        {"a file beside the client wins over PATH", true, std::nullopt, dir / "client" / "lorv-server"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "client" / "lorv-server");
        if (c.beside_is_file)
            stand_in(dir / "client" / "lorv-server");
        else
            fs::create_directories(dir / "client" / "lorv-server");
        TempDir config;
        lorv_cli_testing::StopOnExit guard(config.path());
        lorv_core::platform::process::Command cmd;
        cmd.program = (dir / "client" / "lorv").string();
        cmd.args = {"server", "start"};
        cmd.env = {{"LORV_CONFIG_DIR", config.path().string()},
                   {"LORV_SERVER_EXE", c.override_exe},
                   {"PATH", (dir / "onpath").string() + ":/usr/bin:/bin"}};
        cmd.timeout = std::chrono::seconds(60);
        auto out = lorv_core::platform::process::run(cmd);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->code, 0) << c.name << ": " << out->err;
        EXPECT_TRUE(out->out.starts_with("started " + c.expected.string() + " (pid ")) << c.name << ": " << out->out;
    }
}

// Restarts in place while clients keep making new tabs and sending input:
// no verb fails, every tab new made one tab around its own shell (no pane
// is left in no tab), and every send arrived once.
TEST(LorvServer, TabsAndInputGoThroughRestartsInPlace) {
    namespace json = lorv_core::base::json;
    TempDir dir;
    lorv_cli_testing::Server server(dir.path());
    ASSERT_EQ(server.started.code, 0) << server.started.err;
    auto made = lorv(dir.path(), {"--json", "ws", "new", "busy"});
    ASSERT_EQ(made.code, 0) << made.err;
    const std::string ws = json::parse(made.out).value()["id"].get<std::string>();

    // The pane input goes to keeps each byte it reads in a file.
    auto typed = dir / "typed";
    lorv_core::client::pane::PaneClient client(lorv_core::client::pane::PaneClient::Path{dir / "daemon.sock"});
    auto session = client.spawn(
        {.size = {80, 24, 8, 16},
         .shell = lorv_core::wire::protocol::ShellSpec{
             "/bin/sh", {"-c", "stty raw -echo; exec cat > '" + typed.string() + "'"}, false}});
    ASSERT_TRUE(session) << session.error().to_string();
    const std::string pane = "%" + std::to_string(session->pane_id());
    ASSERT_TRUE(std::move(*session).detach());
    ASSERT_EQ(lorv(dir.path(), {"tab", "new", ws, "--pane", pane}).code, 0);

    std::atomic<bool> stop{false};
    std::atomic<int> tabs{0}, sends{0};
    std::mutex mu;
    std::vector<std::string> failures;
    auto keep_running = [&](std::vector<std::string> args, std::atomic<int>& done) {
        return std::thread([&, args] {
            while (!stop.load()) {
                auto r = lorv(dir.path(), args);
                std::lock_guard lock(mu);
                if (r.code != 0)
                    failures.push_back(args[0] + ": " + r.err);
                else
                    ++done;
            }
        });
    };
    // A few clients of each at once, so that some meet each restart's
    // closing moment.
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(keep_running({"tab", "new", ws}, tabs));
        clients.push_back(keep_running({"send", pane, "x"}, sends));
    }
    // Each restart meets both verbs at work: it waits until each has
    // finished another run since the last one.
    auto both_ran = [&](int t, int s) {
        for (int i = 0; i < 1200; ++i) {
            if (tabs.load() > t && sends.load() > s) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(both_ran(tabs.load(), sends.load())) << "round " << round;
        auto restart = lorv(dir.path(), {"server", "restart"});
        EXPECT_EQ(restart.code, 0) << restart.err;
        EXPECT_TRUE(restart.out.starts_with("restarted in place")) << restart.out;
    }
    EXPECT_TRUE(both_ran(tabs.load(), sends.load()));
    stop.store(true);
    for (auto& c : clients) c.join();
    for (const auto& f : failures) ADD_FAILURE() << f;

    auto listed = json::parse(lorv(dir.path(), {"--json", "pane", "ls", "--all"}).out);
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["orphans"], 0) << listed->dump();
    auto tree = json::parse(lorv(dir.path(), {"--json", "tab", "ls", ws}).out);
    ASSERT_TRUE(tree);
    EXPECT_EQ((*tree)["tabs"].size(), std::size_t(tabs.load() + 1)) << tree->dump();
    std::string got;
    for (int i = 0; i < 600 && got.size() < std::size_t(sends.load()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = lorv_testing::read_file(typed);
    }
    EXPECT_EQ(got, std::string(std::size_t(sends.load()), 'x'));
}

}  // namespace
