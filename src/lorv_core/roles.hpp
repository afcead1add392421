#pragma once
// The roles of the lorv executables that need no interface: the headless
// server (--daemon, with --handoff / --handoff-seat), the bridge of standard
// input and output to its control or pane socket (--stdio [--pane]),
// --stop-daemon and the --config-dir override. Both mains call this one entry.

#include <optional>
#include <string_view>

namespace lorv_core::roles {

// Runs the role the arguments select and answers the exit status, or none
// when they select the interface, which the caller runs.
std::optional<int> run_headless(int argc, char** argv);

// "--version" prints "{program} {version}"; "--version --json" prints the
// server record (pane protocol, build, features) that a running server asks
// of an executable before it hands its panes to it. Answers the exit status,
// or none for other arguments.
std::optional<int> answer_version(int argc, char** argv, std::string_view program);

}  // namespace lorv_core::roles
