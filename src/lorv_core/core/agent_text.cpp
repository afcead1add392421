#include "lorv_core/core/agent_text.hpp"

#include <utf8proc.h>

namespace lorv_core::core::agent_text {

bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        utf8proc_int32_t cp = 0;
        auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
        if (n <= 0 || cp < 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

bool is_space_cp(std::int32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Length of the code point at `i` and its value; length 1 and -1 for a bad byte.
std::size_t decode_at(std::string_view s, std::size_t i, std::int32_t& cp) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data()) + i;
    utf8proc_int32_t c = -1;
    auto n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(s.size() - i), &c);
    if (n <= 0) {
        cp = -1;
        return 1;
    }
    cp = c;
    return static_cast<std::size_t>(n);
}

}  // namespace

std::size_t space_at(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return is_space_cp(c) ? 1 : 0;
    std::int32_t cp = 0;
    std::size_t n = decode_at(s, i, cp);
    return is_space_cp(cp) ? n : 0;
}

std::string_view trim(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t n = space_at(s, start);
        if (n == 0) break;
        start += n;
    }
    // Scan forward remembering where the last non-space character ended.
    std::size_t end = start;
    std::size_t i = start;
    while (i < s.size()) {
        std::size_t n = space_at(s, i);
        if (n) {
            i += n;
            continue;
        }
        std::int32_t cp = 0;
        i += decode_at(s, i, cp);
        end = i;
    }
    return s.substr(start, end - start);
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; count < n && i < s.size(); ++count) {
        std::int32_t cp = 0;
        i += decode_at(s, i, cp);
    }
    return s.substr(0, i);
}

}  // namespace lorv_core::core::agent_text

namespace lorv_core::core::agent_text {

std::string lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::int32_t cp = 0;
        std::size_t n = decode_at(s, i, cp);
        if (cp < 0) out += "\xEF\xBF\xBD";
        else out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace lorv_core::core::agent_text
