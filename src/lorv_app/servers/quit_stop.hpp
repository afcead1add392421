#pragma once
// Quitting and stopping the server without a window asks first. A plain
// quit needs nothing of the server: the shells run in a process of their
// own and outlive the application.

#include "lorv_ui/app.hpp"

namespace lorv_app::servers {

// Quit and stop from outside any window: asks, then stops the local server
// and quits.
void quit_stop_windowless(lorv::ui::App& app);

}  // namespace lorv_app::servers
