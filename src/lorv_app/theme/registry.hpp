#pragma once
// The theme registry: the built-in themes followed by the user's theme
// files in the themes directory, ids made unique, and the files that could
// not be read with their messages. Two globals of the application, replaced
// whole by `load_registry`; readers always get copies.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lorv_app/theme/theme.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::theme {

struct Themes {
    std::vector<Theme> list;
};

struct RejectedTheme {
    std::string file_name;
    std::string message;
    bool operator==(const RejectedTheme&) const = default;
};
struct RejectedThemes {
    std::vector<RejectedTheme> list;
};

struct UserThemes {
    std::vector<Theme> themes;
    std::vector<RejectedTheme> rejected;
};

// Reads every theme file of `dir` (the configuration's themes directory
// when none is given) in the order of their lower-cased paths.
UserThemes load_user_themes();
UserThemes load_user_themes(const std::filesystem::path& dir);

// The built-ins followed by `user`, a theme whose id is taken renamed
// "{id}-{n}" and "{name} ({n})".
std::vector<Theme> dedupe(std::vector<Theme> themes);

void load_registry(lorv::ui::App& app);
std::vector<Theme> all(lorv::ui::App& app);
// The theme of that id, else `light`, else the first.
Theme by_id(lorv::ui::App& app, std::string_view id);

}  // namespace lorv_app::theme
