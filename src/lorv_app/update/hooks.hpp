#pragma once
// Plugs the self-update into the application: the start-up step, the
// "Check for Updates…" action of the menus and the tray, and what a change
// of the update channel forgets.

#include "lorv_ui/app.hpp"

namespace lorv_app::update {

// Installs the hooks the window calls.
void install_hooks(lorv::ui::App& app);
// Installs the hooks, then runs the start-up check.
void start(lorv::ui::App& app);

}  // namespace lorv_app::update
