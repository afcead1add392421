#pragma once
// Scheduling class of the calling thread.

namespace lorv_core::base {

// Raises the calling thread to the user-interactive class (macOS quality of
// service). Linux has no such class; there it does nothing.
void set_user_interactive_qos();

}  // namespace lorv_core::base
