/*
 * Answers whether a route's server counts input, from a process-wide table keyed by the route's
 * target. A local route bypasses the table; a routed one missing from it is asked over a
 * connection of its own. Only answers really received are stored, so a failed ask means false for
 * that call and the next call asks again.
 */
#include "lorv_app/terminal/link/counted_route.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "lorv_core/base/log.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_app::terminal::link {

namespace protocol = lorv_core::wire::protocol;
namespace router = lorv_core::wire::router;

namespace {

constexpr std::string_view kCountedLog = "lorv_app::terminal::link";
constexpr std::chrono::milliseconds kVersionWait{15000};

struct Answers {
    std::mutex mu;
    std::map<std::string, bool> counts;
};

Answers& answers() {
    static Answers a;
    return a;
}

std::string key_of(const PaneRoute& route) {
    const auto* routed = std::get_if<PaneRoute::Routed>(&route.kind);
    return routed ? router::describe(routed->header.target) : std::string();
}

// The far server's answer; none when it could not be asked now.
std::optional<bool> ask(const PaneRoute& route) {
    RouteOpening place(route);
    auto stream = connect_routed(route);
    if (!stream) return std::nullopt;
    (void)stream->set_read_timeout(kVersionWait);
    if (!protocol::ClientMsg(protocol::ClientMsg::Version{}).encode(*stream)) return std::nullopt;
    auto reply = protocol::DaemonMsg::read(*stream);
    if (!reply) return std::nullopt;
    const auto* v = reply->get<protocol::DaemonMsg::Version>();
    // A readable reply of another kind counts as a firm no and is remembered, unlike a failed
    // exchange.
    if (!v) return false;
    return std::ranges::find(v->version.features, protocol::kFeatureInputCount) != v->version.features.end();
}

}  // namespace

bool route_counts_input(const PaneRoute& route) {
    if (route.is_local()) return lorv_core::server::spawn::local_daemon_supports(protocol::kFeatureInputCount);
    if (!std::holds_alternative<PaneRoute::Routed>(route.kind)) return false;
    const std::string key = key_of(route);
    auto& a = answers();
    {
        std::lock_guard lock(a.mu);
        if (auto it = a.counts.find(key); it != a.counts.end()) return it->second;
    }
    // Asked with the lock released, since the exchange can block for seconds. Two threads may
    // therefore ask the same server at once; the later answer stands.
    auto answer = ask(route);
    if (!answer) return false;
    lorv_core::base::log::debug(kCountedLog, "the server at {} {} input", key, *answer ? "counts" : "does not count");
    std::lock_guard lock(a.mu);
    a.counts[key] = *answer;
    return *answer;
}

void forget_counting(const PaneRoute& route) {
    if (route.is_local()) return;
    auto& a = answers();
    std::lock_guard lock(a.mu);
    a.counts.erase(key_of(route));
}

}  // namespace lorv_app::terminal::link
