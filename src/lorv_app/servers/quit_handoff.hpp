#pragma once
// Quitting the application without ending the user's shells: when the
// session server runs inside this process and holds live panes, the panes
// move to a headless server of their own first. Quitting and stopping the
// server without a window asks first.

#include "lorv_ui/app.hpp"

namespace lorv_app::servers {

// The application-wide Quit.
void quit_keeping_shells(lorv::ui::App& app);
// Quit and stop from outside any window: asks, then stops the local server
// and quits.
void quit_stop_windowless(lorv::ui::App& app);

}  // namespace lorv_app::servers
