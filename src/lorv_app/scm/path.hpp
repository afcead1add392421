#pragma once
// Two small texts of the source-control views: a commit's age as "5m",
// "3d" or "now", and a long ref name shortened in its middle.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace lorv_app::scm {

// The age of `then` at `now` (Unix seconds); a future time reads "now".
std::string relative_time(std::int64_t now, std::int64_t then);

// Up to 14 characters: the text itself; longer: its first 7 characters,
// "…" and its last 6. Counted in Unicode scalar values, never cutting one.
std::variant<std::string_view, std::string> elide_middle(std::string_view text);

}  // namespace lorv_app::scm
