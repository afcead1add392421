#pragma once
// A fresh shell in the place of a pane whose server no longer has it (the
// server died, or the far machine rebooted): the same view moves onto a
// new pane of the same server, started in the pane's folder (a coding
// agent's own folder when one ran there) with the pane's shell. The view
// keeps the screen it shows with the restored banner below it; this
// computer's server also carries the old pane's history over and offers its
// saved copy of the screen, which is shown only where the view holds less.
// A coding agent that ran in the pane is resumed in the new shell with the
// catalogue's resume command and its session id. Interface thread only;
// the spawn runs on the background pool.

#include <functional>

#include "lorv_app/terminal/link/route.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::servers {

// `done` hears whether the view took the new pane; when it did not, the
// view is as before (its link dead) and the error is logged.
void respawn_pane(lorv::ui::App& app, const lorv::ui::Entity<terminal::view::TerminalView>& view,
                  std::function<void(lorv::ui::App&, bool placed)> done);

// Asks the pane's server to end it, on the background pool.
void kill_pane_off_thread(lorv::ui::App& app, lorv_app::terminal::link::PaneRoute route, std::uint64_t pane_id);

}  // namespace lorv_app::servers
