#pragma once
// Bringing back the panes of a workspace on another machine whose pane
// links died: after a reconnect every pane of the workspace attaches again,
// and while the control link stays up the supervisor asks for the dead
// ones with a back-off. A pane its machine no longer has (its server died,
// as at a reboot) gets a fresh shell in its place (pane_respawn.hpp).
// Interface thread only; the connecting runs on the
// background pool.

#include <cstdint>
#include <vector>

#include "lorv_app/terminal/link/route.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::servers {

using View = lorv::ui::Entity<terminal::view::TerminalView>;

// After a reconnect: one pane attaches again over the route; its relinking
// mark is cleared whatever the outcome.
void relink_pane(lorv::ui::App& app, const View& view, const lorv_app::terminal::link::PaneRoute& route);

// The dead panes of one workspace, asked for at once; when the last answer
// landed, the outcome is noted for the workspace's back-off.
void relink_dead_panes(lorv::ui::App& app, const lorv_core::config::session::WorkspaceId& ws,
                       const lorv_app::terminal::link::PaneRoute& route, std::vector<View> views);

// Ends a dead-pane request: no failure forgets the workspace's back-off,
// failures schedule the next request after 1, 2, 4, 8, 16, then 30 s.
void note_pane_relink_outcome(lorv::ui::App& app, const lorv_core::config::session::WorkspaceId& ws,
                              std::uint32_t failures);

// The size a relink attaches at: the view's grid and cell size, each cell
// dimension rounded and capped at 65535.
lorv_core::wire::protocol::WinSize relink_size(const terminal::view::TerminalView& view);

// A pane counts as dead when its link ended without its shell's exit, it
// is not gone, and no relink of it is under way.
bool is_dead(lorv::ui::App& app, const View& view);

}  // namespace lorv_app::servers
