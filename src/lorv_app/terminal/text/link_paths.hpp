#pragma once
// Where a path written in a pane points: the path syntax of the pane's
// machine, the directories a relative path is tried under, and the home
// directory a leading "~" stands for.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_app::terminal::text {

enum class PathStyle { Unix,
                       Windows };

// Unix: begins with "/". Windows: a UNC path ("\\\\") or a drive letter,
// ":" and a separator.
bool is_absolute(PathStyle style, std::string_view path);

// The context a relative path is resolved in.
struct LinkRoots {
    // The pane's working directory, then its repository root when known
    // and different.
    std::vector<std::string> roots;
    bool local = false;  // the pane's machine is this computer
    PathStyle style = PathStyle::Unix;
    bool operator==(const LinkRoots&) const = default;
};

// The home directory «~» stands for: from a /home/NAME or /Users/NAME
// working directory, else on this computer HOME (or USERPROFILE).
std::optional<std::string> expand_home(const LinkRoots& roots);

// `rest` under `dir` in the style's way of joining.
std::string join_path(PathStyle style, std::string_view dir, std::string_view rest);

// The paths a written path may name, in the order to try them: a leading
// "~" replaced by the home directory, an absolute path as it is, a relative
// one under each root (no path twice).
std::vector<std::string> candidate_paths(const LinkRoots& roots, std::string_view path);

}  // namespace lorv_app::terminal::text
