#pragma once
// Where the control socket lives: LORV_CONTROL_SOCK, else control.sock in
// the configuration directory, else a hashed name in a directory private to
// the user. The server binds it there and clients look for it there.

#include <cstddef>
#include <filesystem>
#include <string>

#include "lorv_core/base/error.hpp"

namespace lorv_core::wire::control_socket {

inline constexpr std::size_t kPathLimit = 100;

// LORV_CONTROL_SOCK, else control.sock in the configuration directory, else
// a hashed name in a private runtime or temporary directory.
base::Result<std::filesystem::path> control_socket_path();
// "lorv-{fnv1a64 of the directory}-control.sock".
std::string fallback_socket_name(const std::filesystem::path& config_dir);

}  // namespace lorv_core::wire::control_socket
