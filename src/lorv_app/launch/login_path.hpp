#pragma once
// The interface's PATH completed from the user's login shell, so that
// programs started from a desktop launcher find what a terminal would,
// while the PATH the interface was started with keeps its order.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lorv_app::launch {

// The current (inherited) entries in order, then the login shell's entries
// they lack; empty pieces and repeats dropped.
std::string merge_paths(std::string_view login, std::string_view current);

// "string join ':' $PATH" for fish, "echo $PATH" for any other shell.
std::string path_script(std::string_view shell);

// Asks `shell` (the login shell when none) for its PATH with "-l -c" and
// sets this process's PATH to the merge. A shell that does not answer
// within `limit` is killed and PATH is left as it is, as on any failure.
void import_login_path(std::optional<std::string> shell = std::nullopt,
                       std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace lorv_app::launch
