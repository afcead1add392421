#pragma once
// Helpers for the text tests: character positions found by sample text.

#include <cstddef>
#include <string>
#include <string_view>

#include "lorv_app/terminal/text/chars.hpp"

namespace lorv_app_testing {

// Character index of the first occurrence of `what` in `line`, plus `offset`.
inline std::size_t char_pos(std::string_view line, std::string_view what, std::size_t offset = 0) {
    auto byte = line.find(what);
    if (byte == std::string_view::npos) return std::string_view::npos;
    return lorv_app::terminal::text::to_chars(line.substr(0, byte)).size() + offset;
}

}  // namespace lorv_app_testing
