#pragma once
// Plugs the self-update into the application: the start-up step and the
// "Check for Updates…" action of the menus and the tray.

#include "lorv_ui/app.hpp"

namespace lorv_app::update {

// Installs the action's hook, then runs the start-up check.
void start(lorv::ui::App& app);

}  // namespace lorv_app::update
