#pragma once
// The supervisor of the control links to other machines: while an open
// window shows a workspace that lives on another machine, a 250 ms tick
// notices a link that dropped, schedules reconnect attempts with a
// back-off (1, 2, 4, 8, 16, then every 30 s; 300 s after a machine's
// server refused this build's dialect), starts them, and reports each
// workspace's link status. Everything here runs on the interface thread.
//
// How a link is reached and opened lives elsewhere: `LinkHooks` carries
// those operations, and a test puts its own in.

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::servers {

struct Connected;

using lorv::ui::App;
using lorv::ui::Instant;
using lorv_core::config::HostId;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WorkspaceId;

enum class LinkState : std::uint8_t { Connecting,
                                      Up,
                                      Reconnecting,
                                      Failed,
                                      Refused };

struct MachineLink {
    LinkState state = LinkState::Connecting;
    std::string state_text;  // the error of Failed, the refusal of Refused
    std::optional<std::string> last_failure;
    std::optional<Instant> retry_at;
    std::set<WorkspaceId> attached;
    std::uint32_t attempt = 0;
    bool in_flight = false;
};

namespace status {
struct NotConnected {
    bool operator==(const NotConnected&) const = default;
};
struct Connecting {
    bool operator==(const Connecting&) const = default;
};
struct Online {
    bool operator==(const Online&) const = default;
};
struct Reconnecting {
    std::optional<std::string> last_failure;
    std::uint32_t attempt = 0;
    bool operator==(const Reconnecting&) const = default;
};
struct Preempted {
    std::string by;
    bool operator==(const Preempted&) const = default;
};
struct Failed {
    std::string error;
    bool operator==(const Failed&) const = default;
};
struct Refused {
    std::string detail;
    bool operator==(const Refused&) const = default;
};
}  // namespace status

using RemoteStatus = std::variant<status::NotConnected, status::Connecting, status::Online, status::Reconnecting,
                                  status::Preempted, status::Failed, status::Refused>;

// What a launch attempt is started with.
struct LaunchRequest {
    RemoteTarget target;
    std::string label;
    std::vector<std::string> store_keys;
    HostId host;
};

// How a launch attempt ended: an error text (a dialect refusal among
// them), or the new link with the server's instance id from its handshake
// and the store keys whose attachment was answered.
struct LaunchOutcome {
    std::optional<std::string> error;
    std::string instance;
    std::shared_ptr<Connected> connected;
    std::vector<std::string> attached;
};

// How one attachment of a workspace on a live link ended.
struct AttachOutcome {
    std::optional<std::string> error;
    std::string took_over_from;  // empty when nobody had it
};

// The back-off of asking a machine for the dead panes of one workspace, or
// for the workspace itself after its attachment failed (with that error).
struct PaneRetry {
    std::optional<Instant> next_at;
    std::uint32_t attempts = 0;
    bool in_flight = false;
    std::optional<std::string> error;
};

// The operations the supervisor uses of the rest of the interface.
struct LinkHooks {
    // The interface holds a live control link to the machine.
    std::function<bool(App&, HostId)> connected;
    // The interface holds a link to the machine, live or not.
    std::function<bool(App&, HostId)> has_link;
    std::function<void(App&, HostId)> drop_link;
    // The target still names a machine (its profile or alias exists).
    std::function<bool(App&, const RemoteTarget&)> resolvable;
    // The route to the machine's control socket, or why there is none.
    std::function<lorv_core::base::Result<void>(App&, const RemoteTarget&)> control_route;
    // Starts a launch attempt; its end comes back through `land_launch`.
    std::function<void(App&, LaunchRequest)> launch;
    // Starts the attachment of a workspace (its store key) on the machine's
    // live link; its end comes back through `land_attach`.
    std::function<void(App&, HostId, const WorkspaceId&, std::string)> attach;
    // The panes of the workspace's window whose pane link died.
    std::function<std::vector<lorv::ui::Entity<terminal::view::TerminalView>>(App&, const WorkspaceId&)> dead_panes;
    // Asks the machine for those panes over the workspace's pane route (a
    // workspace without one counts them all as failed at once); the end
    // comes back through `note_pane_relink_outcome`.
    std::function<void(App&, const WorkspaceId&, std::vector<lorv::ui::Entity<terminal::view::TerminalView>>)>
        relink_dead;
    // The machine's link came up again: its windows re-sync.
    std::function<void(App&, HostId)> link_up;
    // Tells the panes of every open window whether they may take input;
    // `allowed` answers for a window's workspace.
    std::function<void(App&, const std::function<bool(const WorkspaceId&)>& allowed)> gate_panes;
    // The default hooks: no link is known, every target resolves, the route
    // is the pane route's header, and no attempt can be made yet.
    static LinkHooks defaults();
    static LinkHooks& of(App& app);
};

struct RemoteLinks {
    std::map<HostId, MachineLink> links;
    std::map<WorkspaceId, PaneRetry> pane_retries;
    std::map<WorkspaceId, PaneRetry> attach_retries;
    std::map<WorkspaceId, std::string> preempted;
    std::map<WorkspaceId, std::string> taking_back;
    std::set<WorkspaceId> attaching;
    std::set<HostId> parked;
    std::map<HostId, std::string> instances;
    bool running = false;

    // Starts the supervisor task unless it runs.
    static void ensure_running(App& app);
    // A window opened on the workspace: supervises its machine's link when
    // it lives on another machine.
    static void supervise(App& app, const WorkspaceId& ws);
    // The user's Retry Now / Take Back: the next tick tries at once.
    static void retry_now(App& app, const WorkspaceId& ws);
    // None for a workspace of this computer; never creates anything.
    static std::optional<RemoteStatus> status_of(App& app, const WorkspaceId& ws);
    // One pass; false when no open window shows a remote workspace.
    static bool pump_tick(App& app);
    // Lets the panes of each window take input while their workspace's link
    // is up (or it lives on this computer) and stops them otherwise.
    static void gate_panes(App& app);
    // Applies the end of a launch attempt.
    static void land_launch(App& app, const LaunchRequest& request, const LaunchOutcome& outcome);
    // Applies the end of an attachment.
    static void land_attach(App& app, HostId host, const WorkspaceId& ws, const AttachOutcome& outcome);

    static RemoteLinks* try_get(App& app);
    static RemoteLinks& get(App& app);
};

// The wait before the next reconnect attempt after `attempt` failures.
std::chrono::seconds reconnect_delay(std::uint32_t attempt);

// The pane view may send input to a remote workspace only while this holds.
bool input_allowed(const std::optional<RemoteStatus>& status);

}  // namespace lorv_app::servers
