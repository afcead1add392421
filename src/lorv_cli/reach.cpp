#include "lorv_cli/reach.hpp"

#include <cerrno>
#include <thread>
#include <type_traits>
#include <variant>

#include "lorv_core/server/singleton.hpp"

namespace lorv_cli::backend {

using lorv_core::base::ErrorKind;

namespace {

template <class T, class... Ts>
constexpr bool one_of = (std::is_same_v<T, Ts> || ...);

bool only_reads(const lorv_core::wire::control::ControlRequest& request) {
    namespace req = lorv_core::wire::control::req;
    return std::visit(
        []<class R>(const R&) {
            return one_of<R, req::Ping, req::ReadDir, req::Stat, req::Exists, req::Canonicalize, req::ReadFile,
                          req::Search, req::RepoRoot, req::Shells, req::MachineGet, req::WorkspaceTree,
                          req::AgentStates, req::PaneProcs, req::Routes, req::Status>;
        },
        request);
}

}  // namespace

bool nothing_listens(const Error& e) { return e.os_errno() == ENOENT || e.os_errno() == ECONNREFUSED; }

bool connection_lost(const Error& e) {
    switch (e.kind()) {
        case ErrorKind::ConnectionRefused:
        case ErrorKind::ConnectionReset:
        case ErrorKind::ConnectionAborted:
        case ErrorKind::BrokenPipe:
        case ErrorKind::UnexpectedEof:
            return true;
        default:
            return nothing_listens(e);
    }
}

bool never_delivered(const Error& e) {
    return nothing_listens(e) || e.kind() == ErrorKind::BrokenPipe || e.kind() == ErrorKind::ConnectionReset;
}

bool repeats_harmlessly(const lorv_core::wire::control::ControlRequest& request) {
    if (const auto* tab = std::get_if<lorv_core::wire::control::req::TabCreate>(&request)) return tab->tab.has_value();
    return only_reads(request);
}

Error name_missing_server(Error e) {
    if (!e.contexts().empty() && e.contexts().front() == kUnreachable) return e;
    // Refused, or cut off in the middle of a call by a server that no longer
    // holds the seat (it crashed): either way none runs here now.
    const bool gone = nothing_listens(e) || (connection_lost(e) && !lorv_core::server::singleton::holder_pid());
    if (!gone) return e;
    return std::move(e).context(kUnreachable);
}

bool RestartWait::again() {
    auto now = std::chrono::steady_clock::now();
    if (!started_) {
        started_ = true;
        until_ = now + kRestartBound;
    }
    if (now >= until_ || !lorv_core::server::singleton::holder_pid()) return false;
    std::this_thread::sleep_for(kRestartStep);
    return true;
}

}  // namespace lorv_cli::backend
