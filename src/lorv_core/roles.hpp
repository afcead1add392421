#pragma once
// The roles of the lorv executables that need no interface: the headless
// server (--daemon, with --handoff / --handoff-seat), --stop-daemon and the
// --config-dir override. Both mains call this one entry.

#include <optional>
#include <string_view>

namespace lorv_core::roles {

// Runs the role the arguments select and answers the exit status, or none
// when they select the interface, which the caller runs.
std::optional<int> run_headless(int argc, char** argv);

}  // namespace lorv_core::roles
