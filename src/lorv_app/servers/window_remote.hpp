#pragma once
// What each window keeps of its links to other machines: the connection
// attempt it started (at most one), what every machine reported at the
// window's last connection to it, the last connection error per machine,
// the workspace creation that waits for a machine's link, and the notices
// the user dismissed. The records are keyed by window and live as long as
// the window's entry; they belong to the interface thread.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lorv_app/servers/connect.hpp"
#include "lorv_app/servers/host_choices.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::servers {

using lorv::ui::App;
using lorv_core::config::HostId;

// A window's connection attempt: under way (no error) or failed (error).
// `generation` names the attempt; a result of an older one is dropped.
struct ConnectFlow {
    HostChoice choice;
    std::optional<std::string> error;
    std::uint64_t generation = 0;
    bool connecting() const { return !error; }
    bool failed() const { return error.has_value(); }
};

// What a machine reported at the window's last successful connection.
struct HostSnapshot {
    std::vector<RemoteWorkspaceRow> rows;
    RemoteTarget target;
};

// A workspace to create once its machine is linked.
struct PendingCreate {
    std::optional<std::string> name;
    RemoteTarget target;
};

struct WindowRemote {
    std::optional<ConnectFlow> flow;
    std::map<HostId, HostSnapshot> host_snapshots;
    // Machine key (a target's display text) to its last connection error,
    // or to the last failure to replace its server.
    std::map<std::string, std::string> connect_errors;
    std::optional<PendingCreate> pending_create;
    // Waits for the machine to answer after a failed attempt: its server
    // installed or replaced, a password saved, or the user trying again.
    std::optional<PendingCreate> parked_create;
    // Machines whose deleted-profile notice the user dismissed.
    std::set<std::string> parked_dismissed;
    // The switcher of the window is up: failures go to its banners.
    bool switcher_open = false;
    std::uint64_t next_generation = 1;

    // The window's record, made when missing.
    static WindowRemote& of(App& app, lorv::ui::WindowId window);
    // The record when there is one.
    static WindowRemote* find(App& app, lorv::ui::WindowId window);
    static void forget(App& app, lorv::ui::WindowId window);
    // Every window's record, by window.
    static std::map<lorv::ui::WindowId, WindowRemote>& all(App& app);
};

// The text that keys a machine in the window records.
std::string machine_key(const RemoteTarget& target);

// A machine answered: every window forgets the errors recorded for it and
// drops a failed attempt to reach it; those windows redraw.
void clear_window_failures_for(App& app, const RemoteTarget& target);

// Forgets the recorded error of the target and drops a failed attempt to
// reach it (an attempt under way stays). Does not redraw.
void clear_remote_host_error(App& app, lorv::ui::WindowId window, const RemoteTarget& target);

// A remote workspace was deleted: no window lists it any more among the
// workspaces its machine reported.
void prune_snapshot_rows(App& app, HostId host, const WorkspaceId& remote_id);

// Authentication questions of a connection would be shown here; no
// connection of this system asks any, so there is nothing to pump.
void pump_auth_sheets(App& app, lorv::ui::WindowId window);

}  // namespace lorv_app::servers
