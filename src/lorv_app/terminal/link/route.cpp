/*
 * Turns a workspace into a route and a route into a connected socket, and limits how many links to
 * one machine are being opened at a time. A workspace that gives no header still yields a route,
 * which carries the reason until connect_routed reports it. Both local and routed links start on
 * the local server's socket; a routed one then negotiates the relay on that same stream. The
 * counts of links being opened are shared by the whole process under one mutex.
 */
#include "lorv_app/terminal/link/route.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::terminal::link {

namespace router = lorv_core::wire::router;
namespace transport = lorv_core::wire::transport;
using lorv_core::base::ErrorKind;

namespace {

constexpr std::string_view kRouteLog = "lorv_app::terminal::link";

std::string destination(const router::RouteHeader& header) { return router::describe(header.target); }

// Links being opened, counted by destination text. One condition variable serves all destinations,
// so a waiter checks its own count again after each wake.
struct Openings {
    std::mutex mu;
    std::condition_variable freed;
    std::map<std::string, int> count;
};

Openings& openings() {
    static Openings o;
    return o;
}

}  // namespace

RouteOpening::RouteOpening(const PaneRoute& route) {
    const auto* routed = std::get_if<PaneRoute::Routed>(&route.kind);
    if (!routed) return;
    // A key left empty tells the destructor that no place was taken.
    key_ = destination(routed->header);
    auto& o = openings();
    std::unique_lock lock(o.mu);
    // With eight links opening to one machine the ninth blocks here, while a link to another
    // machine goes ahead.
    o.freed.wait(lock, [&] { return o.count[key_] < kAtOnce; });
    ++o.count[key_];
}

RouteOpening::~RouteOpening() {
    if (key_.empty()) return;
    auto& o = openings();
    {
        std::lock_guard lock(o.mu);
        if (--o.count[key_] == 0) o.count.erase(key_);
    }
    // Waking a single waiter could pick one for another machine, which would sleep on and leave
    // the freed place unused.
    o.freed.notify_all();
}

int RouteOpening::opening(const std::string& key) {
    auto& o = openings();
    std::lock_guard lock(o.mu);
    // A lookup with find, so that asking adds no entry to the map.
    auto it = o.count.find(key);
    return it == o.count.end() ? 0 : it->second;
}

Result<router::RouteHeader> PaneWorkspace::route_header() const {
    auto header = lorv_app::hosts::route_to(target);
    if (!header) {
        if (!label) return std::unexpected(std::move(header.error()));
        return lorv_core::base::fail(ErrorKind::Unsupported, fmt::format("{} cannot be routed: {}", *label, header.error().message()));
    }
    // The argument is added once: a target that already lists it keeps its arguments unchanged.
    if (auto* program = std::get_if<router::LocalStdio>(&header->target);
        program && std::find(program->args.begin(), program->args.end(), "--pane") == program->args.end())
        program->args.emplace_back("--pane");
    header->channel = router::RouteChannel::Pane;
    return header;
}

PaneRoute PaneRoute::for_workspace(const std::optional<PaneWorkspace>& workspace) {
    if (!workspace) return local();
    auto header = workspace->route_header();
    if (!header) return PaneRoute{Unroutable{header.error().message()}};
    return PaneRoute{Routed{std::move(*header), workspace->resize_echo}};
}

Result<UnixStream> connect() {
    auto stream = transport::imp_unix::connect();
    if (!stream)
        return std::unexpected(
            std::move(stream.error()).context(fmt::format("connect to daemon at {}", transport::imp_unix::endpoint_display())));
    return stream;
}

Result<UnixStream> connect_routed(const PaneRoute& route) {
    // Checked before connecting, so an unroutable pane opens no socket.
    if (const auto* u = std::get_if<PaneRoute::Unroutable>(&route.kind))
        return lorv_core::base::fail(ErrorKind::Unsupported, u->reason);
    auto stream = LORV_TRY(connect());
    const auto* routed = std::get_if<PaneRoute::Routed>(&route.kind);
    if (!routed) return stream;
    auto ack = router::negotiate(stream, routed->header);
    if (!ack) {
        stream.close();
        // A new error: a refused route must not read as a missing server.
        return lorv_core::base::fail(ErrorKind::Other, fmt::format("route this pane to {}: {}",
                                                                   destination(routed->header), ack.error().to_string()));
    }
    lorv_core::base::log::debug(kRouteLog, "pane routed to {} over {}", destination(routed->header),
                                ack->link.value_or("?"));
    return stream;
}

}  // namespace lorv_app::terminal::link
