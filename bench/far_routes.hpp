#pragma once
// A far workspace opened, and keys echoed in a far pane, over the two ways
// this machine's server reaches the other one, in the same run:
//
// the program LORV_LOCAL_STDIO_SERVER names, which runs
//   `ssh ... lorv-server --stdio` for every link, each its own connection;
// the server's own ssh routes to an ssh_config alias: every link a channel
//   of the machine's one link (`lorv-server --stdio --mux`), and, with the
//   far server made a build without that mode, a session per link sharing
//   masters (ControlMaster, up to eight routes each).
//
// Opening: `LORV_BENCH_OPEN_PANES` panes (12) of the far workspace attached
// at once, as a window opens them, until each echoes a key; the ssh
// connections counted from the sshd's log, the ssh processes while every
// pane is linked. The ssh routes are timed cold (their ssh processes ended
// before each opening) and warm (kept). Key echo: a
// pane running `stty raw -echo; exec cat` spawned through each route and on
// this machine's server, `LORV_BENCH_KEYS` keys (500), each timed from the
// write to the emulator's cursor moving; then the same in one far pane while
// another far pane prints `yes` without pause.

#include <atomic>
#include <cstdio>
#include <set>

#include "far_machine.hpp"
#include "lorv_core/client/pane_client.hpp"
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

// The ssh processes that carry this run's links to the other machine: the
// local server's (a machine link, a route's session, a master renamed
// "ssh: PATH [mux]") and the wrapper program's.
inline std::set<pid_t> link_sshes(const FarMachine& far) {
    std::set<pid_t> out;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmd;
        try {
            std::ifstream in(e.path() / "cmdline");
            cmd.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            continue;  // it ended as it was read
        }
        if (!cmd.starts_with("ssh")) continue;
        const bool ours = cmd.find(FarMachine::kAlias) != std::string::npos ||
                          cmd.find(std::to_string(far.port)) != std::string::npos ||
                          (run && *run && cmd.find(run) != std::string::npos && cmd.find("[mux]") != std::string::npos);
        if (ours) out.insert(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

struct Attached {
    double ms = 0;
    std::size_t sshes = 0;  // ssh processes while every pane was linked
};

// Every pane attached through the route at once, each until the marker
// typed into it comes back; the time until the last one did, and the ssh
// processes then.
inline std::optional<Attached> attach_all(const FarMachine& far, const link::PaneRoute& route,
                                          const std::vector<std::uint64_t>& panes, const std::string& marker) {
    std::atomic<int> ok{0}, ended{0};
    std::atomic<bool> counted{false};
    const int n = static_cast<int>(panes.size());
    const auto start = Clock::now();
    std::atomic<std::int64_t> last_ns{0};
    std::vector<std::thread> threads;
    for (auto pane : panes)
        threads.emplace_back([&, pane] {
            auto rt = link::RemoteTerminal::attach_on(route, pane);
            if (rt) {
                type(*rt, marker);
                const auto end = Clock::now() + std::chrono::seconds(60);
                while (Clock::now() < end) {
                    if (rt->term->lock()->full_text().find(marker) != std::string::npos) {
                        const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
                        auto seen = last_ns.load();
                        while (seen < at && !last_ns.compare_exchange_weak(seen, at)) {
                        }
                        ++ok;
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // Every link stays until the processes are counted.
                while (!counted && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Leave the line as it was for the next attach.
                type(*rt, std::string(marker.size(), '\x7f'));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ++ended;
        });
    // Every pane has echoed, or given up (its thread then ends).
    const auto give_up = Clock::now() + std::chrono::seconds(70);
    while (ok < n && ended == 0 && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::size_t sshes = link_sshes(far).size();
    counted = true;
    for (auto& t : threads) t.join();
    if (ok != n) return std::nullopt;
    return Attached{double(last_ns.load()) / 1e6, sshes};
}

// The links' ssh processes ended, so the next opening starts from none
// (masters are kept by their persistence, a machine link for a minute
// after its last channel).
inline void end_route_sshes(const FarMachine& far) {
    for (pid_t pid : link_sshes(far)) ::kill(pid, SIGTERM);
    for (int i = 0; i < 200 && !link_sshes(far).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Kills a pane spawned through the route and, for a far one, waits until
// the far server holds it no more and the ssh the route may have started
// for the kill has ended: through the wrapper program that is a whole new
// connection, which would otherwise run beside the next row's keys.
inline void kill_and_settle(const link::PaneRoute& route, std::uint64_t pane, const FarMachine* far) {
    const auto before = far ? link_sshes(*far) : std::set<pid_t>{};
    link::RemoteTerminal::kill_pane_on(route, pane);
    if (!far) return;
    namespace client = lorv_core::client::pane;
    const client::PaneClient on_far(client::PaneClient::Path{far->dir / "config" / "daemon.sock"});
    const auto end = Clock::now() + std::chrono::seconds(10);
    auto live = [&] {
        auto listed = on_far.list();
        return listed && std::ranges::any_of(*listed, [&](const auto& p) { return p.pane_id == pane && p.alive; });
    };
    while (live() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (!std::ranges::includes(before, link_sshes(*far)) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Keys typed one at a time into a raw `cat` spawned through the route, each
// timed until the cursor moves; µs.
inline std::vector<double> echo_times(const link::PaneRoute& route, int keys, const FarMachine* far) {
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
    kill_and_settle(route, pane, far);
    return out;
}

// Echo in one far pane while another pane of the same machine prints
// without pause, both over the route.
inline std::vector<double> echo_beside_flood(const link::PaneRoute& route, int keys, const FarMachine& far) {
    link::SpawnRequest flood;
    flood.shell = protocol::ShellSpec{"/bin/sh", {"-c", "exec yes lorv-bench-flood"}, false};
    auto flooding = link::RemoteTerminal::spawn_on(route, std::move(flood));
    auto t = flooding ? echo_times(route, keys, &far) : std::vector<double>{};
    if (flooding) kill_and_settle(route, flooding->second, &far);
    return t;
}

inline void route_rows(const FarMachine& far) {
    const int reps = env_int("LORV_BENCH_ATTACH_REPS", 5), keys = env_int("LORV_BENCH_KEYS", 500);
    const std::size_t count = std::min<std::size_t>(far.panes.size(), std::size_t(env_int("LORV_BENCH_OPEN_PANES", 12)));
    const std::vector<std::uint64_t> panes(far.panes.begin(), far.panes.begin() + std::ptrdiff_t(count));
    struct Opening {
        const char* what;
        link::PaneRoute route;
        bool older;  // the far server without the machine link
        bool cold;
        std::vector<double> ms{};
        std::vector<double> connections{};
        std::vector<double> sshes{};
        int failed = 0;
    };
    struct Echo {
        const char* what;
        link::PaneRoute route;
        bool older;
        bool beside_flood;
        std::vector<double> us{};
    };
    // The machine link's rows first: a far server found without it is not
    // asked again for a minute.
    std::vector<Opening> rows{
        {"the wrapper program, ssh run for each link", wrapper_route(far), false, false},
        {"one machine link, none up before", ssh_route(), false, true},
        {"one machine link, already up", ssh_route(), false, false},
        {"a session per link, masters shared (far server without the machine link), none up before", ssh_route(), true, true},
        {"the same, masters already up", ssh_route(), true, false},
    };
    std::vector<Echo> echoes{
        {"a pane of this machine's server", link::PaneRoute::local(), false, false},
        {"a far pane, the wrapper program's ssh", wrapper_route(far), false, false},
        {"a far pane, one machine link", ssh_route(), false, false},
        {"a far pane while another far pane floods, one machine link", ssh_route(), false, true},
        {"a far pane, a session per link", ssh_route(), true, false},
        {"a far pane while another far pane floods, a session per link", ssh_route(), true, true},
    };
    int marker = 0;
    for (bool older : {false, true}) {
        far.as_older(older);
        end_route_sshes(far);
        for (auto& row : rows) {
            if (row.older != older) continue;
            for (int rep = 0; rep < reps; ++rep) {
                if (row.cold) end_route_sshes(far);
                const std::size_t accepted = far.accepted();
                auto took = attach_all(far, row.route, panes, "open-key-" + std::to_string(marker++));
                // The sshd writes its line once the key is taken; give it a moment.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (took) {
                    row.ms.push_back(took->ms);
                    row.sshes.push_back(double(took->sshes));
                    row.connections.push_back(double(far.accepted() - accepted));
                } else {
                    ++row.failed;
                }
            }
        }
        for (auto& e : echoes)
            if (e.older == older)
                e.us = e.beside_flood ? echo_beside_flood(e.route, keys, far)
                                      : echo_times(e.route, keys, e.route.is_local() ? nullptr : &far);
    }
    far.as_older(false);
    std::printf("\n| opening a far workspace of %zu panes over ssh (%d runs) | median ms | slowest ms | new ssh connections "
                "(median) | ssh processes (median) | failed |\n|---|---:|---:|---:|---:|---:|\n",
                count, reps);
    for (const auto& row : rows)
        std::printf("| %s | %.1f | %.1f | %.0f | %.0f | %d |\n", row.what, percentile(row.ms, 0.5), percentile(row.ms, 1.0),
                    percentile(row.connections, 0.5), percentile(row.sshes, 0.5), row.failed);
    std::printf("\n| key echo, %d keys each | median µs | p99 µs | keys echoed |\n|---|---:|---:|---:|\n", keys);
    for (const auto& e : echoes)
        std::printf("| %s | %.0f | %.0f | %zu |\n", e.what, percentile(e.us, 0.5), percentile(e.us, 0.99), e.us.size());
    // Masters and a machine link would outlive the run.
    end_route_sshes(far);
}

}  // namespace far_bench
