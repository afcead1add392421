/*
 * Makes sure that a usable server listens before the interface goes on.
 * ensure_server_for_interface gathers what the pid file, the socket and the version handshake
 * tell, decide_ensure turns that into one step without side effects, and the step is then carried
 * out. A kept server is used as it is; the other steps end in run_own_server, which starts a
 * server inside this process and waits until it accepts connections.
 */
#include "lorv_app/launch/server_ensure.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "lorv_core/base/log.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/pidfile.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_app::launch {

namespace {

namespace log = lorv_core::base::log;
namespace spawn = lorv_core::server::spawn;
namespace protocol = lorv_core::wire::protocol;
namespace imp = lorv_core::wire::transport::imp_unix;
namespace proc_info = lorv_core::platform::proc_info;
using namespace std::chrono_literals;
constexpr std::string_view kServerEnsureLog = "lorv_app::launch";

// How long our own server gets to listen: a release build takes
// milliseconds, a sanitizer build on a busy machine seconds.
constexpr auto kListenWait = 10s;

// Empty means that the count is unknown, which callers must keep apart from zero: only a known
// zero lets a server be stopped. Panes listed but no longer alive are not counted, so three panes
// with one alive give 1.
std::optional<std::size_t> count_live_panes() {
    auto conn = imp::connect();
    if (!conn) return std::nullopt;
    (void)conn->set_read_timeout(2000ms);
    if (!protocol::ClientMsg(protocol::ClientMsg::List{}).encode(*conn)) return std::nullopt;
    auto reply = protocol::DaemonMsg::read(*conn);
    if (!reply) return std::nullopt;
    auto* list = reply->get<protocol::DaemonMsg::PaneList>();
    if (!list) return std::nullopt;
    return static_cast<std::size_t>(std::ranges::count_if(list->panes, [](const auto& p) { return p.alive; }));
}

// live_panes is not filled in here, as counting needs a server that answers.
std::optional<RunningServer> recorded_server() {
    auto pid = lorv_core::server::pidfile::read();
    if (!pid || *pid < 5 || static_cast<int>(*pid) == ::getpid()) return std::nullopt;
    // Fails when the process is gone or cannot be read, so a stale pid file counts as no server.
    auto args = proc_info::cmdline(static_cast<int>(*pid));
    if (!args) return std::nullopt;
    RunningServer s;
    s.pid = static_cast<int>(*pid);
    s.headless = std::ranges::find(*args, "--daemon") != args->end();
    return s;
}

lorv_core::base::Result<void> run_own_server() {
    // Pane shells start the shell the user started the interface from.
    if (auto parent = proc_info::exe_path(::getppid()); parent && spawn::is_known_shell(*parent))
        ::setenv("LORV_DETECTED_SHELL", parent->c_str(), 1);
    // The variable above has to be in the environment before this call, since the server runs in
    // this process and shares it.
    LORV_TRY_VOID(spawn::spawn_in_this_process());
    auto deadline = std::chrono::steady_clock::now() + kListenWait;
    // The deadline is tested after a failed attempt, so at least one connection is tried.
    while (!imp::connect()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return lorv_core::base::fail(lorv_core::base::ErrorKind::TimedOut,
                                         fmt::format("daemon did not start listening at {} within {}s",
                                                     imp::endpoint_display(), kListenWait.count()));
        std::this_thread::sleep_for(50ms);
    }
    if (auto conn = imp::connect()) {
        // A verdict other than Keep is not an error here: the server listens, and only the probe
        // result goes unrecorded.
        auto verdict = spawn::judge_probe(spawn::query_daemon_version(*conn));
        if (auto* keep = std::get_if<spawn::Keep>(&verdict)) spawn::land_probe(spawn::daemon_generation(), *keep);
    }
    return {};
}

}  // namespace

// The order matters: the first test picks out a case that the second would answer with Use. An
// answering headless server with 0 live panes gives StopThenRun, with 2 or an unknown count Use. A
// recorded process behind a closed socket gives RestartThenRun, and no process with no socket
// gives Run.
EnsureStep decide_ensure(bool socket_open, bool answers, const std::optional<RunningServer>& running) {
    if (running && running->headless && running->live_panes == std::size_t{0} && answers) return EnsureStep::StopThenRun;
    if (answers) return EnsureStep::Use;
    if (socket_open || running) return EnsureStep::RestartThenRun;
    return EnsureStep::Run;
}

lorv_core::base::Result<void> ensure_server_for_interface() {
    auto running = recorded_server();
    bool socket_open = false, answers = false;
    std::optional<spawn::Keep> kept;
    // Read before the probe, so the result is recorded under the generation in which the probe
    // began.
    auto generation = spawn::daemon_generation();
    if (auto conn = imp::connect()) {
        socket_open = true;
        auto verdict = spawn::judge_probe(spawn::query_daemon_version(*conn));
        if (auto* keep = std::get_if<spawn::Keep>(&verdict)) {
            // Set together with `kept`, so the Use case, which is chosen only when `answers` is
            // true, can dereference it.
            answers = true;
            kept = *keep;
        }
    }
    // Counted only where the number can change the decision, which spares a second connection
    // otherwise.
    if (running && running->headless && answers) running->live_panes = count_live_panes();
    switch (decide_ensure(socket_open, answers, running)) {
        case EnsureStep::Use:
            spawn::land_probe(generation, *kept);
            return {};
        case EnsureStep::StopThenRun:
            // `running` holds a value here, because decide_ensure gives this step only for a
            // recorded server.
            log::info(kServerEnsureLog, "stopping the headless server (pid {}) left without live panes", running->pid);
            spawn::stop();
            break;
        case EnsureStep::RestartThenRun:
            log::info(kServerEnsureLog, "daemon did not answer the version handshake; restarting it");
            spawn::reap_stranded();
            break;
        case EnsureStep::Run:
            break;
    }
    return run_own_server();
}

}  // namespace lorv_app::launch
