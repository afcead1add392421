#include "lorv_core/core/text.hpp"

#include <utf8proc.h>

namespace lorv_core::core::text {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

char32_t decode_utf8(std::string_view s, std::size_t& len) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                              static_cast<utf8proc_ssize_t>(s.size()), &cp);
    if (n <= 0 || cp < 0) {
        len = 1;
        return 0xFFFD;
    }
    len = static_cast<std::size_t>(n);
    return static_cast<char32_t>(cp);
}

std::string_view trim_start(std::string_view s) {
    while (!s.empty()) {
        std::size_t len = 0;
        if (!is_white_space(decode_utf8(s, len))) break;
        s.remove_prefix(len);
    }
    return s;
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty()) {
        // Step back to the start of the last sequence.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) >> 6) == 2 && s.size() - start < 4) --start;
        std::size_t len = 0;
        char32_t c = decode_utf8(s.substr(start), len);
        if (start + len != s.size() || !is_white_space(c)) break;
        s.remove_suffix(len);
    }
    return s;
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool contains_white_space(std::string_view s) {
    while (!s.empty()) {
        std::size_t len = 0;
        if (is_white_space(decode_utf8(s, len))) return true;
        s.remove_prefix(len);
    }
    return false;
}

bool is_valid_utf8(std::string_view s) {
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

bool contains_control(std::string_view s) {
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::size_t space_at(std::string_view s, std::size_t i) {
    std::size_t len = 0;
    return is_white_space(decode_utf8(s.substr(i), len)) ? len : 0;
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
        std::size_t len = 0;
        decode_utf8(s.substr(i), len);
        i += len;
    }
    return s.substr(0, i);
}

std::string lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len = 0;
        char32_t c = decode_utf8(s.substr(i), len);
        if (c == 0xFFFD && !s.substr(i).starts_with("\xEF\xBF\xBD")) out += "\xEF\xBF\xBD";
        else out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace lorv_core::core::text
