#pragma once
// Finding the interface executable, lorv-app.

#include <filesystem>
#include <string_view>
#include <optional>

#include "lorv_core/base/error.hpp"

namespace lorv_cli::gui {

lorv_core::base::Result<std::filesystem::path> find_executable();

// `name` as a regular file (links followed) beside this executable, else
// in the first PATH entry holding one; an empty PATH entry is the current
// directory. Shared with the search for the server executable.
std::optional<std::filesystem::path> beside_self(std::string_view name);
std::optional<std::filesystem::path> on_path(std::string_view name);

}  // namespace lorv_cli::gui
