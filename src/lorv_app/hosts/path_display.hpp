#pragma once
// The forms in which the interface shows paths: a comparison form, the home
// directory written as "~", and a directory part beside the last component.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lorv_app::hosts {

// "\" as "/", trailing separators dropped, ASCII letters lower-cased.
std::string normalized(std::string_view path);
// "~" for the home directory itself, "~/rest" below it (the home part
// matched without regard to ASCII case or separator kind); otherwise the
// path as given. `home` is raw bytes, invalid UTF-8 replaced.
std::string abbreviate_home(std::string_view path, std::optional<std::string_view> home);
// ("docs/guide/", "intro.md"); ("", path) without an inner separator.
std::pair<std::string, std::string> split_path_leaf(std::string_view path);

}  // namespace lorv_app::hosts
