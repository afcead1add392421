#pragma once
// The questions a window asks about the local server: restarting it, quitting
// and stopping it, and what to do with a server of another version.

#include <string>
#include <vector>

#include "lorv_core/server/ensure_server.hpp"

namespace lorv_app::window {

struct ServerPrompt {
    std::string title;
    std::string detail;
    std::vector<std::string> buttons;  // the first one confirms
};

// "Restart Server?" for a server of another version: Quit lorv (0) or
// Restart Server (1), the detail naming what the server speaks.
ServerPrompt mismatch_prompt(const lorv_core::server::spawn::DaemonMismatch& mismatch);
// The restart confirmation: Restart (0) or Cancel (1); the detail says
// whether the shells survive (an in-place hand-off) or end.
ServerPrompt restart_prompt(bool handoff);
// "Quit and Stop Server?": Quit and Stop (0) or Cancel (1).
ServerPrompt quit_stop_prompt();

}  // namespace lorv_app::window
