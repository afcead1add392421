#pragma once
// A daemon that answers control hellos as another build of the server: how
// the interface's answer to a far server of another version is tried end to
// end without building an old one. A daemon started with
// LORV_POSE_AS="{build}:{control dialect}" in its environment poses; the
// variable is taken out of the environment before any thread starts, so
// neither a hand-off's successor (it keeps the environment across exec)
// nor a shell the daemon starts inherits it. Only the hello's build and
// dialect change: the pane protocol and `--version` stay this build's, so
// the posing daemon still hands its shells to a successor.

#include <cstdint>
#include <string>
#include <string_view>

namespace lorv_core::server::posing {

inline constexpr std::string_view kVariable = "LORV_POSE_AS";

// Reads and removes the variable. A value that is not a build and a number
// is dropped without posing. Before any thread starts only.
void take_from_environment();

// What the hello answers with: the posed build and dialect, else `own`.
std::string build(std::string_view own);
std::uint32_t control_version(std::uint32_t own);

}  // namespace lorv_core::server::posing
