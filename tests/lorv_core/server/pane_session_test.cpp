// Pane sessions on real pseudo-terminals.

#include "lorv_core/server/pane_session.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/server/pane_spawn.hpp"
#include "lorv_core/server/pane_inbox.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

using namespace lorv_core::server;
using namespace lorv_core::server::pane;
using namespace std::chrono_literals;
using lorv_testing::Inbox;
using lorv_testing::subscriber;
namespace fs = std::filesystem;

namespace {

constexpr WinSize kSize{80, 24, 0, 0};

// A private configuration directory and HOME, so no user file is read.
struct Sandbox {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv config{"LORV_CONFIG_DIR", (dir.path() / "config").c_str()};
    lorv_testing::ScopedEnv home{"HOME", (dir.path() / "home").c_str()};
    lorv_testing::ScopedEnv detected{"LORV_DETECTED_SHELL", nullptr};
    Sandbox() {
        fs::create_directories(dir.path() / "config");
        fs::create_directories(dir.path() / "home");
    }
};

std::shared_ptr<DaemonPane> spawn_shell(std::uint64_t id, ShellSpec shell, std::function<void()> on_exit = {},
                                        std::optional<Restore> restore = std::nullopt,
                                        std::optional<std::string> cwd = std::nullopt) {
    auto pane = DaemonPane::spawn(id, cwd, kSize, std::move(shell), std::string("tests"), std::string("ws-1"),
                                  std::move(restore), false, std::move(on_exit));
    EXPECT_TRUE(pane) << (pane ? "" : pane.error().to_string());
    return pane ? *pane : nullptr;
}

struct ScopedEnvTrace {
    lorv_testing::ScopedEnv env;
    explicit ScopedEnvTrace(const char* value) : env("LORV_TRACE", value) {}
};

ShellSpec sh_spec(std::string script) { return ShellSpec{"/bin/sh", {"-c", std::move(script)}, false}; }

template <class P>
bool session_eventually(P pred, std::chrono::seconds limit = 30s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string proc_file(int pid, const char* leaf) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + leaf);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::set<int> open_fds(int pid) {
    std::set<int> out;
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!d) return out;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.insert(std::atoi(e->d_name));
    closedir(d);
    return out;
}

std::string status_field(int pid, const std::string& name) {
    std::istringstream in(proc_file(pid, "status"));
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(name + ":")) return std::string(lorv_core::base::text::trim(line.substr(name.size() + 1)));
    return {};
}

}  // namespace

TEST(DaemonPane, ChildLeadsItsOwnSessionWithOnlyTheTerminalOpen) {
    Sandbox box;
    // A descriptor this process leaves inheritable must not reach the child.
    int leaky[2];
    ASSERT_EQ(::pipe(leaky), 0);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    auto pane = spawn_shell(1, ShellSpec{"/bin/sleep", {"60"}, false});
    pthread_sigmask(SIG_UNBLOCK, &block, nullptr);
    ::close(leaky[0]);
    ::close(leaky[1]);
    ASSERT_TRUE(pane);
    int pid = *pane->child_pid();
    ASSERT_TRUE(session_eventually([&] { return proc_file(pid, "cmdline").starts_with("/bin/sleep"); }));
    // The program may hold a file of its own for a moment as it starts (a
    // locale, say); an inherited descriptor would stay.
    EXPECT_TRUE(session_eventually([&] { return open_fds(pid) == std::set<int>{0, 1, 2}; }))
        << ::testing::PrintToString(open_fds(pid));
    // Session id (field 6 of stat) is the child itself.
    std::string stat = proc_file(pid, "stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    int ppid = 0, pgrp = 0, session = 0;
    fields >> state >> ppid >> pgrp >> session;
    EXPECT_EQ(pgrp, pid);
    EXPECT_EQ(session, pid);
    EXPECT_EQ(status_field(pid, "SigBlk"), "0000000000000000");
    EXPECT_EQ(status_field(pid, "SigIgn"), "0000000000000000");
    pane->mark_killed();
    pane.reset();  // SIGHUP ends sleep; the teardown reaps it
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid) + "/cmdline") &&
                 proc_file(pid, "cmdline").starts_with("/bin/sleep 60"));
}

TEST(DaemonPane, BashRunsWithEnvironmentAndIntegration) {
    Sandbox box;
    auto pane = spawn_shell(7, ShellSpec{"/bin/bash", {}, false});
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->integration_dir());
    fs::path dir = *pane->integration_dir();
    EXPECT_TRUE(fs::exists(dir / "bashrc"));
    EXPECT_TRUE(dir.filename().string().starts_with("lorv-bashrc-"));
    EXPECT_EQ(fs::status(dir.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    auto [tx, in] = subscriber();
    pane->attach_with_permissions(std::move(tx), false);
    ASSERT_TRUE(in.saw("\x1b]133;A\x07")) << in.text;
    EXPECT_NE(in.text.find("\x1b]7;file://"), std::string::npos);
    pane->write_input("echo \"[$LORV_PANE|$TERM|$TERM_PROGRAM|$LORV_WS|$LORV_CONFIG_DIR|$LORV_SHELL_INTEGRATION]\"\r");
    std::string want = "[7|xterm-256color|lorv|ws-1|" + (box.dir.path() / "config").string() + "|1]";
    ASSERT_TRUE(in.saw(want)) << in.text;
    EXPECT_TRUE(in.saw("\x1b]133;C;echo")) << in.text;
    EXPECT_TRUE(in.saw("\x1b]133;D;0\x07")) << in.text;
    pane->write_input("false\r");
    EXPECT_TRUE(in.saw("\x1b]133;D;1\x07")) << in.text;
    pane->mark_killed();
    pane.reset();
    EXPECT_FALSE(fs::exists(dir));
}

TEST(DaemonPane, OtherShellsLoadTheirIntegration) {
    for (const char* name : {"zsh", "fish"}) {
        std::string path = std::string("/usr/bin/") + name;
        if (!fs::exists(path)) {
            std::cout << name << " is not installed; skipped\n";
            continue;
        }
        Sandbox box;
        auto pane = spawn_shell(2, ShellSpec{path, {}, false});
        ASSERT_TRUE(pane);
        auto [tx, in] = subscriber();
        pane->attach_with_permissions(std::move(tx), false);
        EXPECT_TRUE(in.saw("\x1b]133;A\x07")) << name << ": " << in.text;
        pane->write_input("echo $LORV_PANE\r");
        EXPECT_TRUE(in.saw("\x1b]133;D;0\x07")) << name << ": " << in.text;
        pane->mark_killed();
    }
    if (!fs::exists("/usr/bin/zsh") && !fs::exists("/usr/bin/fish")) GTEST_SKIP() << "neither zsh nor fish installed";
}

TEST(DaemonPane, ExitCodeReachesTheControllerAndTheDeadPaneDetaches) {
    Sandbox box;
    auto pane = spawn_shell(3, sh_spec("read x; exit 3"));
    ASSERT_TRUE(pane);
    auto [tx, in] = subscriber();
    auto token = pane->attach_with_permissions(std::move(tx), false);
    EXPECT_FALSE(pane->detach(token + 100));  // stale token, live pane
    pane->write_input("\r");
    ASSERT_TRUE(in.until([&] { return in.exited().has_value(); }));
    EXPECT_EQ(*in.exited(), std::optional<std::int32_t>(3));
    EXPECT_FALSE(pane->alive());
    EXPECT_FALSE(pane->info().alive);
    EXPECT_TRUE(pane->detach(token));
}

TEST(DaemonPane, UnattendedEndRunsTheExitHookOnceAndKilledPanesStayQuiet) {
    Sandbox box;
    std::atomic<int> hooks{0};
    auto pane = spawn_shell(4, sh_spec("exit 0"), [&] { hooks++; });
    ASSERT_TRUE(pane);
    ASSERT_TRUE(session_eventually([&] { return !pane->alive(); }));
    EXPECT_TRUE(session_eventually([&] { return hooks.load() == 1; }));

    std::atomic<int> killed_hooks{0};
    auto victim = spawn_shell(5, sh_spec("sleep 60"), [&] { killed_hooks++; });
    ASSERT_TRUE(victim);
    auto [tx, in] = subscriber();
    victim->attach_with_permissions(std::move(tx), false);
    victim->mark_killed();
    victim->signal_group(SIGHUP);
    ASSERT_TRUE(session_eventually([&] { return !victim->alive(); }));
    in.until([&] { return in.rx.finished() || !in.pump(); });
    EXPECT_FALSE(in.exited().has_value());
    EXPECT_EQ(killed_hooks.load(), 0);
}

TEST(DaemonPane, OutputFansOutAndAttachReplaysInOrder) {
    Sandbox box;
    auto pane = spawn_shell(6, sh_spec("printf hello; read x; printf 'got:%s' \"$x\"; read y"), {}, std::nullopt,
                            box.dir.path().string());
    ASSERT_TRUE(pane);
    auto [ctx, ctrl] = subscriber();
    auto first = pane->attach_with_permissions(std::move(ctx), false);
    auto [otx, obs] = subscriber();
    auto gate = std::make_shared<OutputGate>();
    pane->observe(std::move(otx), gate);
    ASSERT_TRUE(ctrl.saw("hello"));
    ASSERT_TRUE(obs.saw("hello"));
    pane->write_input("abc\r");
    EXPECT_TRUE(ctrl.saw("got:abc"));
    EXPECT_TRUE(obs.saw("got:abc"));
    EXPECT_GT(gate->in_flight(), 0);  // observers count live output

    // A second attach displaces the first controller.
    auto [ntx, next] = subscriber();
    auto second = pane->attach_with_permissions(std::move(ntx), false);
    EXPECT_TRUE(pane->controls(second));
    EXPECT_FALSE(pane->controls(first));
    EXPECT_FALSE(pane->detach(first));
    EXPECT_TRUE(pane->controls(second));
    ASSERT_TRUE(ctrl.until([&] { return ctrl.rx.finished(); }));

    // Replay: the ring's segment (Size, Snapshot), then the directory.
    ASSERT_TRUE(next.until([&] { return next.got.size() >= 3; }));
    ASSERT_NE(next.got[0].get<DaemonMsg::Size>(), nullptr);
    EXPECT_EQ(next.got[0].get<DaemonMsg::Size>()->size, kSize);
    ASSERT_NE(next.got[1].get<DaemonMsg::Snapshot>(), nullptr);
    EXPECT_NE(next.text.find("hello"), std::string::npos);
    EXPECT_NE(next.text.find("got:abc"), std::string::npos);
    ASSERT_NE(next.got[2].get<DaemonMsg::Cwd>(), nullptr);
    EXPECT_EQ(next.got[2].get<DaemonMsg::Cwd>()->path, box.dir.path().string());

    // Resizes reach both and start a new segment.
    pane->resize(WinSize{100, 30, 0, 0});
    EXPECT_TRUE(next.until([&] {
        return std::any_of(next.got.begin(), next.got.end(), [](const DaemonMsg& m) {
            auto s = m.get<DaemonMsg::Size>();
            return s && s->size.cols == 100;
        });
    }));
    pane->unobserve(1);
    pane->mark_killed();
}

TEST(DaemonPane, RestoredPaneReplaysTheOldScreenTitleAndPreamble) {
    Sandbox box;
    Restore restore{{{WinSize{80, 24, 0, 0}, Bytes{'o', 'l', 'd'}}}, std::string("me@box: ~/src"), std::string("restored")};
    auto pane = spawn_shell(8, sh_spec("read x"), {}, restore);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->info().osc_title, std::optional<std::string>("me@box: ~/src"));
    auto [tx, in] = subscriber();
    pane->attach_with_permissions(std::move(tx), false);
    ASSERT_TRUE(in.saw("old\x1b]0;me@box: ~/src\x07\x1b[?1049l"));
    EXPECT_TRUE(in.saw("restored"));
    auto snap = pane->scrollback_snapshot();
    ASSERT_FALSE(snap.segments.empty());
    EXPECT_EQ(snap.osc_title, std::optional<std::string>("me@box: ~/src"));
    // The snapshot survives the file round trip.
    scrollback::save(8, snap.segments, snap.osc_title);
    auto back = scrollback::load(8);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->segments, snap.segments);
    pane->mark_killed();
}

TEST(DaemonPane, SlowControllerHoldsTheReaderBack) {
    Sandbox box;
    constexpr std::uint64_t kTotal = 40'000'000;
    auto pane = spawn_shell(9, sh_spec("head -c 40000000 /dev/zero; read x"));
    ASSERT_TRUE(pane);
    auto [tx, in] = subscriber();  // never read until released
    pane->attach_with_permissions(std::move(tx), false);
    ASSERT_TRUE(session_eventually([&] { return pane->gate().in_flight() >= kHighWater; }));
    auto held = pane->scrollback_snapshot().appended;
    auto full_at = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(500ms);
    // At most a read per two seconds while the gate is full.
    EXPECT_LE(pane->scrollback_snapshot().appended, held + 2 * kReadSize);
    EXPECT_LT(pane->scrollback_snapshot().appended, kTotal);
    // Never drained, the gate lets one read through every two seconds.
    ASSERT_TRUE(session_eventually([&] { return pane->scrollback_snapshot().appended > held; }));
    EXPECT_GE(std::chrono::steady_clock::now() - full_at, 1900ms);
    // The writer catching up opens the gate again. 40 MB through a PTY
    // under the sanitizers on a busy two-core machine can take a while.
    pane->gate().sub(pane->gate().in_flight());
    ASSERT_TRUE(session_eventually([&] {
        if (pane->gate().in_flight() >= kHighWater) pane->gate().sub(pane->gate().in_flight());
        return pane->scrollback_snapshot().appended >= kTotal;
    },
                                   120s));
    pane->mark_killed();
}

// What a program writes waits for the window: when it stops and asks
// something (DA1 after a large cat), at most a frame's worth of its output
// is still ahead of the question, not megabytes that take seconds to show.
TEST(DaemonPane, AProgramRunsAtMostAFramesWorthAheadOfItsController) {
    Sandbox box;
    constexpr std::uint64_t kTotal = 8'000'000;
    auto pane = spawn_shell(23, sh_spec("head -c 8000000 /dev/zero; printf asked; read x"));
    ASSERT_TRUE(pane);
    auto [tx, in] = subscriber();  // nothing taken yet
    pane->attach_with_permissions(std::move(tx), false);
    ASSERT_TRUE(session_eventually([&] { return pane->gate().in_flight() >= kHighWater; }));
    EXPECT_LE(pane->scrollback_snapshot().appended, std::uint64_t(1) << 20);
    // Taken as it comes, the rest follows, and the question after all of it.
    in.took = [&gate = pane->gate()](std::int64_t n) { gate.sub(n); };
    ASSERT_TRUE(in.until([&] { return in.text.ends_with("asked"); }));
    EXPECT_GE(in.text.size(), kTotal);
    pane->mark_killed();
}

// One loop reads every pane: a pane it must not read (its gate full, its
// reader paused for a hand-off) leaves the others flowing.
TEST(DaemonPane, AHeldBackPaneLeavesTheOthersRead) {
    Sandbox box;
    auto flood = spawn_shell(20, sh_spec("head -c 40000000 /dev/zero; read x"));
    ASSERT_TRUE(flood);
    auto [ftx, never_read] = subscriber();
    flood->attach_with_permissions(std::move(ftx), false);
    ASSERT_TRUE(session_eventually([&] { return flood->gate().in_flight() >= kHighWater; }));
    auto paused = spawn_shell(21, sh_spec("read x"));
    ASSERT_TRUE(paused);
    paused->stop_reading();

    auto quiet = spawn_shell(22, sh_spec("read x; printf 'got:%s' \"$x\"; read y"));
    ASSERT_TRUE(quiet);
    auto [qtx, q] = subscriber();
    quiet->attach_with_permissions(std::move(qtx), false);
    quiet->write_input("abc\r");
    EXPECT_TRUE(q.saw("got:abc"));
    EXPECT_GE(flood->gate().in_flight(), kHighWater);
    for (auto* pane : {&flood, &paused, &quiet}) (*pane)->mark_killed();
}

TEST(OutputGate, FallingBelowTheHighWaterWakesTheReader) {
    OutputGate gate;
    std::atomic<int> wakes{0};
    gate.on_lowered([&] { wakes++; });
    EXPECT_TRUE(gate.below_high_water());
    gate.add(kHighWater);
    EXPECT_FALSE(gate.below_high_water());
    gate.sub(1);  // below the high water
    EXPECT_TRUE(gate.below_high_water());
    EXPECT_EQ(wakes.load(), 1);
    gate.sub(1);  // already below: nothing to wake
    EXPECT_EQ(wakes.load(), 1);
    gate.reset();
    EXPECT_EQ(gate.in_flight(), 0);
    EXPECT_EQ(wakes.load(), 2);
}

TEST(OutputGate, ObserverLimitCutsOffLaggingObservers) {
    PaneState state;
    OutputGate controller_gate;
    auto [tx, rx] = message_channel();
    auto gate = std::make_shared<OutputGate>();
    gate->add(kObserverLimit - 100);
    state.observers.push_back({tx, gate, 1});
    fan_out_one(state, DaemonMsg::Output{Bytes(100, 'a')}, 100, controller_gate);
    ASSERT_EQ(state.observers.size(), 1u);
    EXPECT_EQ(gate->in_flight(), kObserverLimit);
    gate->sub(100);
    fan_out_one(state, DaemonMsg::Output{Bytes(101, 'a')}, 101, controller_gate);
    EXPECT_TRUE(state.observers.empty());
    EXPECT_EQ(controller_gate.in_flight(), 0);  // no controller attached
}

TEST(OutputGate, BytesAreCountedBeforeTheirMessageCanBeReadAndUncountedWhenUnsent) {
    PaneState state;
    OutputGate controller_gate;
    auto [tx, rx] = message_channel();
    state.controller = tx;
    // The reader counts while the writer drains: every message the writer
    // takes must already be counted, else lowering the count would go below
    // what is queued.
    constexpr int kRounds = 2000;
    std::atomic<bool> undercounted{false};
    std::thread writer([&, rx = std::move(rx)]() mutable {
        for (int i = 0; i < kRounds; ++i) {
            auto m = rx.recv_for(30s);
            if (!m) return;
            if (controller_gate.in_flight() < 10) undercounted = true;
            controller_gate.sub(10);
        }
    });
    for (int i = 0; i < kRounds; ++i) fan_out_one(state, DaemonMsg::Output{Bytes(10, 'a')}, 10, controller_gate);
    writer.join();
    EXPECT_FALSE(undercounted.load());
    EXPECT_EQ(controller_gate.in_flight(), 0);

    // A receiver that is gone takes nothing, and nothing stays counted.
    state.observers.push_back({tx, std::make_shared<OutputGate>(), 1});
    auto observer_gate = state.observers.back().gate;
    fan_out_one(state, DaemonMsg::Output{Bytes(10, 'a')}, 10, controller_gate);
    EXPECT_EQ(controller_gate.in_flight(), 0);
    EXPECT_EQ(observer_gate->in_flight(), 0);
    EXPECT_TRUE(state.observers.empty());
}

TEST(DaemonPane, ProcessAndPortSnapshot) {
    if (!fs::exists("/usr/bin/lsof") && !fs::exists("/usr/sbin/lsof")) GTEST_SKIP() << "lsof is not installed";
    Sandbox box;
    auto pane = spawn_shell(10, sh_spec("python3 -c \"import socket,time\ns=socket.socket()\ns.bind(('127.0.0.1',0))\n"
                                        "s.listen()\nprint('port', s.getsockname()[1], 'end', flush=True)\ntime.sleep(60)\"; "
                                        "true"));
    ASSERT_TRUE(pane);
    auto [tx, in] = subscriber();
    pane->attach_with_permissions(std::move(tx), false);
    ASSERT_TRUE(in.saw(" end")) << in.text;
    auto at = in.text.find("port ");
    int port = std::atoi(in.text.c_str() + at + 5);
    auto procs = pane->procs();
    ASSERT_GE(procs.procs.size(), 2u);
    EXPECT_EQ(procs.procs[0].depth, 0);
    EXPECT_EQ(procs.procs[0].pid, std::uint32_t(*pane->child_pid()));
    EXPECT_EQ(procs.procs[1].depth, 1);
    EXPECT_EQ(procs.probe, lorv_core::wire::protocol::PortProbe::ok());
    ASSERT_EQ(procs.ports.size(), 1u);
    EXPECT_EQ(procs.ports[0].port, port);
    EXPECT_EQ(procs.ports[0].pid, procs.procs[1].pid);
    EXPECT_EQ(procs.ports[0].addr, "127.0.0.1");
    ASSERT_TRUE(procs.context);
    EXPECT_TRUE(procs.context->local_pty);
    pane->mark_killed();
}

TEST(AdoptedPieces, MasterAndChildOperations) {
    lorv_testing::TempDir dir;
    int file = ::open((dir.path() / "plain").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    auto bad = AdoptedMaster::from_fd(file);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "descriptor " + std::to_string(file) + " is not a terminal");
    ::close(file);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::pause();
        _exit(0);
    }
    AdoptedChild child(pid);
    auto running = child.try_wait();
    ASSERT_TRUE(running);
    EXPECT_FALSE(*running);
    ASSERT_TRUE(child.kill());
    auto code = child.wait();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 137);
    EXPECT_TRUE(child.kill());    // already gone: success, and no signal is sent
    AdoptedChild elsewhere(pid);  // reaped above: ECHILD counts as 0
    auto zero = elsewhere.wait();
    ASSERT_TRUE(zero);
    EXPECT_EQ(*zero, 0);
}

TEST(DaemonPane, PerPaneHistoryIsMergedBackWhenThePaneEnds) {
    Sandbox box;
    lorv_testing::write_file(box.dir.path() / "config" / "config.json", R"({"per_pane_history": true})");
    fs::path user_history = box.dir.path() / "home" / ".bash_history";
    lorv_testing::write_file(user_history, "old-cmd\n");
    auto pane = spawn_shell(11, ShellSpec{"/bin/bash", {}, false});
    ASSERT_TRUE(pane);
    auto [tx, in] = subscriber();
    pane->attach_with_permissions(std::move(tx), false);
    ASSERT_TRUE(in.saw("\x1b]133;A\x07")) << in.text;
    pane->write_input("echo marker-xyz\r");
    ASSERT_TRUE(in.saw("\x1b]133;D;0\x07")) << in.text;
    fs::path pane_file = box.dir.path() / "config" / "history" / "pane-11";
    EXPECT_EQ(lorv_testing::read_file(pane_file.string() + ".seed"), "8");
    EXPECT_EQ(lorv_testing::read_file(pane_file.string() + ".origin"), user_history.string() + "\n");
    pane->write_input("exit\r");
    ASSERT_TRUE(session_eventually([&] { return !pane->alive(); }));
    pane.reset();  // the pane's part of the history goes back to the user's file
    EXPECT_EQ(lorv_testing::read_file(user_history), "old-cmd\necho marker-xyz\nexit\n");
    EXPECT_FALSE(fs::exists(pane_file));
}

TEST(DaemonPane, TraceLineFollowsLorvTrace) {
    struct Case {
        const char* value;
        bool traced;
    } cases[] = {{"1", true}, {"0", false}, {"", false}};
    for (const auto& c : cases) {
        Sandbox box;
        ScopedEnvTrace trace{c.value};
        fs::path log = box.dir.path() / "stderr";
        int saved = ::dup(2);
        int file = ::open(log.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, 2);
        auto pane = spawn_shell(12, sh_spec("printf a; sleep 1.3; printf b; read x"));
        auto [tx, in] = subscriber();
        if (pane) pane->attach_with_permissions(std::move(tx), false);
        bool saw = in.saw("ab");
        // The reader writes its line when it comes round after the read
        // that closed the one-second window, which may be just after "b".
        if (c.traced)
            session_eventually([&] { return lorv_testing::read_file(log).find(" pty wait ") != std::string::npos; });
        ::dup2(saved, 2);
        ::close(saved);
        ::close(file);
        ASSERT_TRUE(saw);
        std::string text = lorv_testing::read_file(log);
        EXPECT_EQ(text.find("[trace daemon] ") != std::string::npos, c.traced) << c.value << ": " << text;
        if (c.traced) {
            EXPECT_NE(text.find(" MB/s | "), std::string::npos) << text;
            EXPECT_NE(text.find(" B/read) | pty wait "), std::string::npos) << text;
        }
        pane->mark_killed();
    }
}

// --- the side channels of a live pane's output ----------------------------------

namespace {

// A shell that waits for a line on its terminal before running `script`, so
// the test can attach first.
ShellSpec after_go(const std::string& script) { return sh_spec("read go; " + script + "; sleep 60"); }

template <class M>
std::vector<M> all_of(const Inbox& in) {
    std::vector<M> out;
    for (const auto& m : in.got)
        if (auto x = m.get<M>()) out.push_back(*x);
    return out;
}

}  // namespace

TEST(PaneSideChannels, DirectoryTitleAndPromptReachThePaneAndTheLayout) {
    Sandbox box;
    namespace machine = lorv_core::layout::machine;
    auto store = machine::MachineStore::open(box.dir.path() / "machine.json");
    auto ws = store->workspace_create(std::nullopt, std::string("w"), std::nullopt);
    ASSERT_TRUE(ws);
    ASSERT_TRUE(store->tab_create(ws->id, std::nullopt, machine::PaneSeed{.pane = 31}, std::nullopt, std::nullopt));
    std::mutex heard_mu;
    std::vector<machine::PaneRecord> heard;
    auto sub = store->subscribe([&](const std::string&, const machine::LayoutDelta& d) {
        if (auto* f = std::get_if<machine::delta::PaneFacts>(&d)) {
            std::lock_guard lock(heard_mu);
            heard.push_back(f->pane);
        }
    });
    machine::publish_observations(store);

    std::string where = (box.dir.path() / "home").string();
    auto pane = spawn_shell(31, after_go("printf '\\033]7;file://%s\\007\\033]2;wired title\\007\\033]133;A\\007' '" +
                                         where + "'; echo done"));
    ASSERT_TRUE(pane);
    auto [tx, in] = subscriber();
    pane->attach_with_permissions(std::move(tx), false);
    pane->write_input("go\n");
    ASSERT_TRUE(in.saw("done")) << in.text;
    ASSERT_TRUE(in.until([&] { return !all_of<DaemonMsg::Cwd>(in).empty() && !all_of<DaemonMsg::Prompt>(in).empty(); }));
    EXPECT_EQ(all_of<DaemonMsg::Cwd>(in).back().path, where);
    auto prompt = all_of<DaemonMsg::Prompt>(in).back();
    EXPECT_TRUE(prompt.active);
    EXPECT_TRUE(prompt.at_prompt);

    auto info = pane->info();
    EXPECT_EQ(info.cwd, where);
    EXPECT_EQ(info.osc_title, "wired title");
    ASSERT_TRUE(session_eventually([&] {
        std::lock_guard lock(heard_mu);
        return !heard.empty() && heard.back().cwd == where && heard.back().osc_title == "wired title";
    }));
    auto machine_now = store->machine();
    auto rec = std::find_if(machine_now.panes.begin(), machine_now.panes.end(),
                            [](const machine::PaneRecord& r) { return r.id == 31; });
    ASSERT_NE(rec, machine_now.panes.end());
    EXPECT_EQ(rec->cwd, where);
    EXPECT_EQ(rec->osc_title, "wired title");
    EXPECT_TRUE(rec->live);
    pane->mark_killed();
    machine::publish_observations(nullptr);
}

TEST(PaneSideChannels, AgentNotificationUpdatesTheSessionAndTheSubscribers) {
    Sandbox box;
    auto pane = spawn_shell(32, after_go("printf '\\033]777;notify;lorv://cli-agent;"
                                         "{\"agent\":\"claude\",\"event\":\"prompt-submit\"}\\007'; echo done"));
    ASSERT_TRUE(pane);
    auto [tx, in] = subscriber();
    auto [otx, observer] = subscriber();
    pane->attach_with_permissions(std::move(tx), false);
    pane->observe(std::move(otx), std::make_shared<OutputGate>());
    pane->write_input("go\n");
    ASSERT_TRUE(in.saw("done")) << in.text;
    ASSERT_TRUE(in.until([&] { return !all_of<DaemonMsg::AgentStatus>(in).empty(); }));
    ASSERT_TRUE(observer.until([&] { return !all_of<DaemonMsg::AgentStatus>(observer).empty(); }));
    auto state = all_of<DaemonMsg::AgentStatus>(observer).back().state;
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, lorv_core::config::cli_agent::AgentStatus::Working);
    auto session = pane->agent_session();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->rich);
    EXPECT_EQ(session->status, lorv_core::config::cli_agent::AgentStatus::Working);
    ASSERT_FALSE(all_of<DaemonMsg::Agent>(in).empty());
    EXPECT_EQ(all_of<DaemonMsg::Agent>(in).back().agent, lorv_core::config::cli_agent::CLIAgent::Claude);
    auto record = pane->agent_state();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->pane_id, 32u);
    EXPECT_EQ(record->agent, lorv_core::config::cli_agent::CLIAgent::Claude);
    EXPECT_EQ(record->state, *session);
    pane->mark_killed();
}

// A program in its own group pours output, changes folder and goes quiet:
// the reads after the change came too soon after the last look at it, and
// no read follows, yet the new folder still reaches the subscribers.
TEST(PaneSideChannels, AFolderChangedAtTheEndOfAFloodIsStillReported) {
    Sandbox box;
    const fs::path dest = box.dir.path() / "moved here";
    fs::create_directories(dest);
    auto pane = spawn_shell(33, after_go("set -m; sh -c \"yes flood | head -c 4000000; cd '" + dest.string() +
                                         "'; echo moved; exec sleep 60\""));
    ASSERT_TRUE(pane);
    auto [tx, in] = subscriber();
    pane->attach_with_permissions(std::move(tx), false);
    in.took = [&gate = pane->gate()](std::int64_t n) { gate.sub(n); };
    pane->write_input("go\n");
    // The text is megabytes long: only its end is searched.
    auto tail = [&](std::size_t n) { return std::string_view(in.text).substr(in.text.size() - std::min(in.text.size(), n)); };
    auto moved = [&] {
        if (tail(64).find("moved") == std::string_view::npos) return false;
        for (const auto& m : in.got)
            if (auto cwd = m.get<DaemonMsg::Cwd>(); cwd && fs::path(cwd->path) == dest) return true;
        return false;
    };
    ASSERT_TRUE(in.until(moved)) << tail(200);
    EXPECT_EQ(pane->info().cwd, dest.string());
    pane->mark_killed();
}

TEST(PaneSideChannels, GraphicsCommandIsStrippedAndAnswered) {
    Sandbox box;
    // Raw mode so the answer arrives byte for byte; the program prints what
    // it received as hex.
    std::string py =
        "import os,select,tty,time\n"
        "tty.setraw(0)\n"
        "os.write(1, b'before\\x1b_Ga=q,i=31\\x1b\\\\after\\r\\n')\n"
        "r = b''\n"
        "while not r.endswith(b'\\x1b\\\\') and select.select([0], [], [], 20)[0]:\n"
        "    r += os.read(0, 100)\n"
        "os.write(1, b'reply=' + r.hex().encode() + b' end\\r\\n')\n"
        "time.sleep(60)\n";
    lorv_testing::write_file(box.dir.path() / "answer.py", py);
    auto pane = spawn_shell(33, after_go("exec python3 '" + (box.dir.path() / "answer.py").string() + "'"));
    ASSERT_TRUE(pane);
    auto [tx, in] = subscriber();
    pane->attach_with_permissions(std::move(tx), false);
    pane->write_input("go\n");
    ASSERT_TRUE(in.saw(" end")) << in.text;
    EXPECT_NE(in.text.find("beforeafter"), std::string::npos) << in.text;
    EXPECT_EQ(in.text.find("\x1b_G"), std::string::npos);
    std::string hex;
    for (unsigned char c : std::string("\x1b_Gi=31;OK\x1b\\")) hex += fmt::format("{:02x}", c);
    EXPECT_NE(in.text.find("reply=" + hex + " end"), std::string::npos) << in.text;
    pane->mark_killed();
}

TEST(PaneSideChannels, ClipboardWriteBecomesAMessageToTheController) {
    Sandbox box;
    // An image/png "PNG", written in one piece.
    auto pane = spawn_shell(34, after_go("printf 'a\\033]5522;type=write:id=w1\\007"
                                         "\\033]5522;type=wdata:mime=aW1hZ2UvcG5n;UE5H\\007"
                                         "\\033]5522;type=wdata\\007b\\n'; echo done"));
    ASSERT_TRUE(pane);
    auto [tx, in] = subscriber();
    auto [otx, observer] = subscriber();
    pane->attach_with_permissions(std::move(tx), true);
    pane->observe(std::move(otx), std::make_shared<OutputGate>());
    pane->write_input("go\n");
    ASSERT_TRUE(in.saw("done")) << in.text;
    ASSERT_TRUE(observer.saw("done"));
    EXPECT_NE(in.text.find("ab\r\n"), std::string::npos) << in.text;
    EXPECT_EQ(in.text.find("5522"), std::string::npos);
    auto writes = all_of<DaemonMsg::ClipboardWrite>(in);
    ASSERT_EQ(writes.size(), 1u);
    auto write = lorv_core::server::sniff::clipboard::ClipboardWrite::decode_frame(
        std::string_view(reinterpret_cast<const char*>(writes[0].bytes.data()), writes[0].bytes.size()));
    ASSERT_TRUE(write);
    EXPECT_EQ(write->mime, "image/png");
    EXPECT_EQ(write->data, "PNG");
    EXPECT_EQ(write->id, "w1");
    // Output and the write keep their stream order; observers get no write.
    std::size_t write_at = 0, b_at = 0;
    std::string seen;
    for (std::size_t i = 0; i < in.got.size(); ++i) {
        if (in.got[i].get<DaemonMsg::ClipboardWrite>()) write_at = i;
        if (auto o = in.got[i].get<DaemonMsg::Output>()) {
            seen.append(o->bytes.begin(), o->bytes.end());
            if (!b_at && seen.find("ab") != std::string::npos) b_at = i;
        }
    }
    EXPECT_LT(write_at, b_at);
    EXPECT_TRUE(all_of<DaemonMsg::ClipboardWrite>(observer).empty());
    pane->mark_killed();
}

TEST(PaneSideChannels, ModesBeyondTheRingAreRestoredOnAttach) {
    Sandbox box;
    // Bracketed paste and mouse reporting, then more output than the ring
    // keeps.
    auto pane = spawn_shell(35, after_go("printf '\\033[?2004h\\033[?1000h'; head -c " +
                                         std::to_string(kRingBudget + (1 << 20)) +
                                         " /dev/zero | tr '\\000' x; echo; echo done"));
    ASSERT_TRUE(pane);
    auto [tx, first] = subscriber();
    pane->attach_with_permissions(std::move(tx), false);
    first.took = [&gate = pane->gate()](std::int64_t n) { gate.sub(n); };
    pane->write_input("go\n");
    ASSERT_TRUE(first.until([&] { return first.text.size() > kRingBudget && first.text.ends_with("done\r\n"); }));

    auto [tx2, second] = subscriber();
    pane->attach_with_permissions(std::move(tx2), false);
    ASSERT_TRUE(second.pump());
    auto restore = second.got[0].get<DaemonMsg::Snapshot>();
    ASSERT_TRUE(restore);
    EXPECT_EQ(std::string(restore->bytes.begin(), restore->bytes.end()), "\x1b[?2004h\x1b[?1000h");
    pane->mark_killed();
}
