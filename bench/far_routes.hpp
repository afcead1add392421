#pragma once
// A far workspace opened, and keys echoed in a far pane, over the two ways
// this machine's server reaches the other one, in the same run:
//
// before: the program LORV_LOCAL_STDIO_SERVER names, which runs
//   `ssh ... lorv-server --stdio` for every link, each its own connection;
// after: the server's own ssh routes to an ssh_config alias, which share a
//   master connection (ControlMaster, up to eight routes each).
//
// Opening: `LORV_BENCH_OPEN_PANES` panes (12) of the far workspace attached
// at once, as a window opens them, until each echoes a key; the ssh
// connections counted from the sshd's log. The ssh routes are timed cold
// (their masters ended before each opening) and warm (kept). Key echo: a
// pane running `stty raw -echo; exec cat` spawned through each route and on
// this machine's server, `LORV_BENCH_KEYS` keys (500), each timed from the
// write to the emulator's cursor moving; then the same in one far pane while
// another far pane prints `yes` without pause.

#include <atomic>
#include <cstdio>
#include <set>

#include "far_machine.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/terminal/link/route.hpp"

namespace far_bench {

namespace link = lorv_app::terminal::link;
namespace protocol = lorv_core::wire::protocol;
using lorv_core::config::session::RemoteTarget;

inline link::PaneRoute wrapper_route(const FarMachine& far) {
    link::PaneWorkspace pw;
    pw.target = RemoteTarget{RemoteTarget::LocalStdio{(far.dir / "lorv-server-there").string(), {"--stdio"}}};
    return link::PaneRoute::for_workspace(pw);
}

inline link::PaneRoute ssh_route() {
    link::PaneWorkspace pw;
    pw.target = RemoteTarget{RemoteTarget::Alias{FarMachine::kAlias}};
    return link::PaneRoute::for_workspace(pw);
}

inline void type(link::RemoteTerminal& rt, const std::string& bytes) {
    rt.writer->send(protocol::ClientMsg{protocol::ClientMsg::Input{std::vector<std::uint8_t>(bytes.begin(), bytes.end())}});
}

// Every pane attached through the route at once, each until the marker
// typed into it comes back; the time until the last one did.
inline std::optional<double> attach_all(const link::PaneRoute& route, const std::vector<std::uint64_t>& panes,
                                        const std::string& marker) {
    std::atomic<int> ok{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (auto pane : panes)
        threads.emplace_back([&, pane] {
            auto rt = link::RemoteTerminal::attach_on(route, pane);
            if (!rt) return;
            type(*rt, marker);
            const auto end = Clock::now() + std::chrono::seconds(60);
            while (Clock::now() < end) {
                if (rt->term->lock()->full_text().find(marker) != std::string::npos) {
                    ++ok;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Leave the line as it was for the next attach.
            type(*rt, std::string(marker.size(), '\x7f'));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    for (auto& t : threads) t.join();
    // The threads' last 50 ms are not part of the attach.
    if (ok != static_cast<int>(panes.size())) return std::nullopt;
    return ms_since(start) - 50.0;
}

// The masters the server's ssh routes left (renamed "ssh: PATH [mux]"),
// their control sockets in this run's runtime folder.
inline std::set<pid_t> route_masters() {
    std::set<pid_t> out;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (!run || !*run) return out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "cmdline");
        std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmd.starts_with("ssh: ") && cmd.find(run) != std::string::npos && cmd.find("[mux]") != std::string::npos)
            out.insert(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

inline void end_route_masters() {
    auto masters = route_masters();
    for (pid_t pid : masters) ::kill(pid, SIGTERM);
    for (int i = 0; i < 200 && !route_masters().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Keys typed one at a time into a raw `cat` spawned through the route, each
// timed until the cursor moves; µs.
inline std::vector<double> echo_times(const link::PaneRoute& route, int keys) {
    link::SpawnRequest request;
    request.shell = protocol::ShellSpec{"/bin/sh", {"-c", "stty raw -echo; echo ready; exec cat"}, false};
    auto spawned = link::RemoteTerminal::spawn_on(route, std::move(request));
    if (!spawned) return {};
    auto& [rt, pane] = *spawned;
    auto col = [&] { return rt.term->lock()->cursor().col; };
    auto wait_for = [&](auto done) {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (Clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    };
    std::vector<double> out;
    if (wait_for([&] { return rt.term->lock()->full_text().find("ready") != std::string::npos; })) {
        type(rt, "\r");
        wait_for([&] { return col() == 0; });
        for (int i = 0; i < keys; ++i) {
            if (i % 60 == 59) {
                type(rt, "\r");
                if (!wait_for([&] { return col() == 0; })) break;
            }
            const int before = col();
            const auto start = Clock::now();
            type(rt, "x");
            if (!wait_for([&] { return col() != before; })) break;
            out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    link::RemoteTerminal::kill_pane_on(route, pane);
    return out;
}

inline void route_rows(const FarMachine& far) {
    const int reps = env_int("LORV_BENCH_ATTACH_REPS", 5), keys = env_int("LORV_BENCH_KEYS", 500);
    const std::size_t count = std::min<std::size_t>(far.panes.size(), std::size_t(env_int("LORV_BENCH_OPEN_PANES", 12)));
    const std::vector<std::uint64_t> panes(far.panes.begin(), far.panes.begin() + std::ptrdiff_t(count));
    struct Opening {
        const char* what;
        link::PaneRoute route;
        bool cold;
        std::vector<double> ms;
        std::vector<double> connections;
        int failed = 0;
    };
    std::vector<Opening> rows{
        {"before: the wrapper program, ssh run for each link", wrapper_route(far), false, {}, {}},
        {"after: the server's ssh routes, masters shared, none up before", ssh_route(), true, {}, {}},
        {"after: the same, masters already up", ssh_route(), false, {}, {}},
    };
    int marker = 0;
    for (auto& row : rows)
        for (int rep = 0; rep < reps; ++rep) {
            if (row.cold) end_route_masters();
            const std::size_t accepted = far.accepted();
            auto took = attach_all(row.route, panes, "open-key-" + std::to_string(marker++));
            // The sshd writes its line once the key is taken; give it a moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (took) {
                row.ms.push_back(*took);
                row.connections.push_back(double(far.accepted() - accepted));
            } else {
                ++row.failed;
            }
        }
    std::printf("\n| opening a far workspace of %zu panes over ssh (%d runs) | median ms | slowest ms | ssh connections "
                "(median) | failed |\n|---|---:|---:|---:|---:|\n",
                count, reps);
    for (const auto& row : rows)
        std::printf("| %s | %.1f | %.1f | %.0f | %d |\n", row.what, percentile(row.ms, 0.5), percentile(row.ms, 1.0),
                    percentile(row.connections, 0.5), row.failed);

    struct Echo {
        const char* what;
        link::PaneRoute route;
    };
    const Echo echoes[] = {
        {"a pane of this machine's server", link::PaneRoute::local()},
        {"a far pane, before: the wrapper program's ssh", wrapper_route(far)},
        {"a far pane, after: the server's ssh route", ssh_route()},
    };
    std::printf("\n| key echo, %d keys each | median µs | p99 µs | keys echoed |\n|---|---:|---:|---:|\n", keys);
    for (const auto& e : echoes) {
        const auto t = echo_times(e.route, keys);
        std::printf("| %s | %.0f | %.0f | %zu |\n", e.what, percentile(t, 0.5), percentile(t, 0.99), t.size());
    }
    // Echo in one far pane while another pane of the same machine prints
    // without pause, both over the server's ssh routes.
    link::SpawnRequest flood;
    flood.shell = protocol::ShellSpec{"/bin/sh", {"-c", "exec yes lorv-bench-flood"}, false};
    auto flooding = link::RemoteTerminal::spawn_on(ssh_route(), std::move(flood));
    const auto t = flooding ? echo_times(ssh_route(), keys) : std::vector<double>{};
    std::printf("| a far pane while another far pane floods, the server's ssh route | %.0f | %.0f | %zu |\n",
                percentile(t, 0.5), percentile(t, 0.99), t.size());
    if (flooding) link::RemoteTerminal::kill_pane_on(ssh_route(), flooding->second);
    // The masters would outlive the run by their persistence.
    end_route_masters();
}

}  // namespace far_bench
