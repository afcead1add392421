#pragma once
// Bringing back the panes of this computer whose link to the server died
// while their shells kept running: the server handed itself over to a new
// build, or it was started again after it died. Each such view attaches to
// its pane again, its emulator reset and rebuilt from the server's replay,
// and keeps its place in the window. A pane the server no longer has (it
// died with its shells) gets a fresh shell in its folder, in the same
// place, under the screen it showed and the restored banner
// (servers/pane_respawn.hpp); only a view no window holds shows that its
// session ended. Interface thread only.

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::window::model {

// Opens a new link to the view's pane when its link died and its shell did
// not exit. Nothing when the link is alive, the pane is gone or belongs to
// another machine; a relink already under way is tried once more should it
// fail. A server that does not answer yet is asked again after 1, 2, 4, 8,
// 16, then every 30 s, and at once whenever the control link comes back.
// A link that merely died is not enough reason: another client attaching to
// the pane ends it too, and taking the pane back would fight that client.
// The callers are the moments the server process is known to have changed.
void relink_if_lost(lorv::ui::App& app, const lorv::ui::Entity<terminal::view::TerminalView>& view);

// Every view of every window of this computer's workspaces: the control
// link to the local server came back.
void relink_lost_local_panes(lorv::ui::App& app);

// The view's link was seen dead: when the control link came back since the
// link was made, the server it was made to has gone and the pane relinks
// now, since that moment will not come again. Otherwise the control link's
// return is waited for, as another client may have taken the pane.
void relink_if_server_changed(lorv::ui::App& app, const lorv::ui::Entity<terminal::view::TerminalView>& view);
// Notes, as a link is made to the view's pane, which server process it is to.
void note_linked(lorv::ui::App& app, terminal::view::TerminalView& view);

}  // namespace lorv_app::window::model
