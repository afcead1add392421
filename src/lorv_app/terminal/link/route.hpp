#pragma once
// Where a pane's session lives: the local server on its pane socket, or the
// server of another machine reached through the local server's route relay,
// and connecting to it. Every connection here is made anew and blocks, so
// none of it runs on the interface thread.

#include <optional>
#include <string>
#include <variant>

#include "lorv_core/base/error.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_app::terminal::link {

using lorv_core::base::Error;
using lorv_core::base::Result;
using lorv_core::wire::transport::UnixStream;

// A remote workspace as a pane needs it.
struct PaneWorkspace {
    std::optional<std::string> label;  // trimmed display name; only for messages
    lorv_core::config::session::RemoteTarget target;
    // The remote server echoes sizes in order with the output.
    bool resize_echo = false;

    // The header that makes the local server relay a pane connection to
    // this workspace's server; only a local program can be routed.
    Result<lorv_core::wire::router::RouteHeader> route_header() const;
};

struct PaneRoute {
    struct Local {
        bool operator==(const Local&) const = default;
    };
    struct Routed {
        lorv_core::wire::router::RouteHeader header;
        bool resize_echo = false;
        bool operator==(const Routed&) const = default;
    };
    struct Unroutable {
        std::string reason;
        bool operator==(const Unroutable&) const = default;
    };
    std::variant<Local, Routed, Unroutable> kind = Local{};

    static PaneRoute local() { return {}; }
    // No workspace: the local server.
    static PaneRoute for_workspace(const std::optional<PaneWorkspace>& workspace);
    bool is_local() const { return std::holds_alternative<Local>(kind); }
    bool operator==(const PaneRoute&) const = default;
};

// One of the few pane links being opened to another machine at a time.
// Opening a link there starts a program (an ssh) per link, and a window of
// many panes opens them all at once: more connections being set up than an
// sshd takes by default (MaxStartups and MaxSessions, 10), which would refuse
// some. Held from the connection until the far server's first answer; a
// local route holds nothing.
class RouteOpening {
public:
    static constexpr int kAtOnce = 8;
    // Waits for a place among the links being opened to the route's machine.
    explicit RouteOpening(const PaneRoute& route);
    RouteOpening(const RouteOpening&) = delete;
    RouteOpening& operator=(const RouteOpening&) = delete;
    ~RouteOpening();
    // The links being opened to `key`'s machine now.
    static int opening(const std::string& key);

private:
    std::string key_;
};

// The local pane socket; a failure reads "connect to daemon at {path}: …"
// and keeps the system error's kind.
Result<UnixStream> connect();
// Connects for the route, negotiating the relay for a routed one.
Result<UnixStream> connect_routed(const PaneRoute& route);

}  // namespace lorv_app::terminal::link
