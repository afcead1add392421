#pragma once
// The control events every server pushes (the local one over the local
// control link, each other machine's over its host link) arrive on the
// control clients' reader threads; all they change belongs to the
// interface thread. The process-wide observer only queues (host, event)
// pairs under a short lock; `drain_events`, run on the interface thread by
// the local link's and the supervisor's 250 ms ticks, takes the whole queue
// at once and handles the events in arrival order.

#include <functional>
#include <optional>
#include <string>

#include "lorv_app/terminal/link/route.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::servers {

using lorv::ui::App;
using lorv_core::config::HostId;
using lorv_core::config::session::WorkspaceId;

// What the drain hands to the parts of the interface that own the effect.
struct DrainHooks {
    // An open request of the local server: a workspace to bring to the
    // front (opening its window when none shows it), or a path or URL.
    std::function<void(App&, const std::optional<std::string>& path, const std::optional<WorkspaceId>& ws)> gui_open;
    static DrainHooks& of(App& app);
};

// Registers the queueing observer, replacing any earlier one.
void install_event_observer();

// Handles every queued event, oldest first.
void drain_events(App& app);

// How many events wait for the next drain (for tests).
std::size_t pending_events();

// The workspace as a pane needs it: none for this computer's; for another
// machine's its target, its label (the view's own, else its route's,
// trimmed; none when empty) and whether its server echoes sizes.
std::optional<lorv_app::terminal::link::PaneWorkspace> pane_workspace_for(App& app, const WorkspaceId& ws);

bool workspace_is_preempted(App& app, const WorkspaceId& ws);

// Another client took the workspace: the panes of its window let go of
// their links and stay, frozen, taking no input.
void release_panes(App& app, const WorkspaceId& ws);

}  // namespace lorv_app::servers
