#pragma once
// Short texts the switcher's rows show: how long ago a workspace was used,
// and a path shortened for little room.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lorv_app::switcher {

// How long before `now` the time `then` was (both Unix seconds, 0 for
// unknown), in the interface language: "just now", "3 min ago", …
std::string relative_time(std::uint64_t now, std::uint64_t then);

// The path (bytes; invalid UTF-8 replaced) with the home directory as "~";
// a text over 34 characters keeps its last 34 behind "…", cut back to a
// "/" unless the part before that "/" is the longer one.
std::string display_path(std::string_view path, std::optional<std::string_view> home);

}  // namespace lorv_app::switcher
