#pragma once
// Small readers of command-line words shared by the grammar and the
// address parsers.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "lorv_core/base/text.hpp"

namespace lorv_cli::words {

// One or more ASCII digits, no sign, that fit in 64 bits.
inline std::optional<std::uint64_t> decimal_u64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Characters (code points; each invalid byte counts as one).
inline std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        std::size_t len = 0;
        lorv_core::base::text::decode_utf8(s.substr(i), len);
        i += len;
    }
    return n;
}

}  // namespace lorv_cli::words
