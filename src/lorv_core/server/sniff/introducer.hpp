#pragma once
// Finding where a sequence of one kind (ESC ] for OSC, ESC _ for APC) starts
// in pane output without stopping at every other ESC: colour-heavy output
// has one every few bytes, and a scanner that looks at each of them spends
// most of its time there.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace lorv_core::server::sniff::introducer {

// The offset of the first ESC at or after `from` that `second` follows, or
// npos. The search is for `second`, far rarer in output than ESC, and then
// for the ESC before it.
inline std::size_t find(std::string_view s, char second, std::size_t from = 0) {
    std::size_t at = from + 1;  // where `second` may first stand
    while (at < s.size()) {
        const void* p = std::memchr(s.data() + at, second, s.size() - at);
        if (!p) return std::string_view::npos;
        const auto j = static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
        if (s[j - 1] == '\x1b') return j - 1;
        at = j + 1;
    }
    return std::string_view::npos;
}

}  // namespace lorv_core::server::sniff::introducer
