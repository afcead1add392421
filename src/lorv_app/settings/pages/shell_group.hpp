#pragma once
// The Shell group of the Terminal page: the program new terminals start,
// its arguments, and where a shell with nothing to inherit starts. Inputs
// commit on Enter and when they lose focus; typing alone writes nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/settings/rows.hpp"

namespace lorv_app::settings::pages {

// The arguments written back as one line that splits into the same list:
// a plain word as it is; an empty one, or one with white space or a quote,
// in single quotes, or in double quotes (with \" and \\) when it holds a
// single quote.
std::string quote_args(const std::vector<std::string>& args);

// What a custom start folder's text commits as.
struct PathCommit {
    enum class Kind : std::uint8_t { Store,
                                     NotAbsolute,
                                     Missing };
    Kind kind = Kind::Store;
    // Store: the path to keep, empty to clear it. A leading "~" is the
    // home folder.
    std::string path;
};
PathCommit custom_path_commit(std::string_view text, const std::optional<std::filesystem::path>& home);

// Program and Arguments committed: a usable program (or none) is saved with
// the arguments when they split, else with the ones already saved.
void commit_shell(PageScope& scope);
void commit_shell(const lorv::ui::WeakEntity<lorv_app::window::view::RootView>& root, lorv::ui::Window& window,
                  lorv::ui::App& app);
// The Custom path committed; false when refused (the row says why).
bool commit_custom_path(const lorv::ui::WeakEntity<lorv_app::window::view::RootView>& root, lorv::ui::Window& window,
                        lorv::ui::App& app);

lorv::ui::AnyElement render_shell_group(PageScope& scope);

}  // namespace lorv_app::settings::pages
