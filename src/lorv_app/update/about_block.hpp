#pragma once
// The update's block on the settings' About page: a failed update with its
// retry, a downloaded update ready to install or discard, a newer release,
// the status line of the current phase, and the check and cancel buttons.
// Drawn from the application-wide status on every frame; buttons that would
// start another update are disabled while one is being verified or
// relaunched.

#include <optional>
#include <string>

#include "lorv_app/update/status.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::update {

// Verifying or Relaunching.
bool blocks_new_update(const UpdatePhase& phase);
// A staged update the page offers: plan 2, its installer a regular file
// and its stage a directory.
bool ready_to_install(const PendingUpdate& pending);
// The status line of a phase; empty for none. "You're running the latest
// version." is left out while an update is ready.
std::string status_line(const UpdatePhase& phase, bool ready);

lorv::ui::AnyElement render_about_block(lorv::ui::Window& window, lorv::ui::App& app);

// The About page draws this block from now on.
void install_about_block(lorv::ui::App& app);

}  // namespace lorv_app::update
