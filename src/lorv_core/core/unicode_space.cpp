#include "lorv_core/core/unicode_space.hpp"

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
    auto b0 = static_cast<unsigned char>(s[0]);
    len = 1;
    if (b0 < 0x80) return b0;
    std::size_t n = (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > s.size()) return 0xFFFD;
    char32_t c = b0 & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if ((b >> 6) != 2) return 0xFFFD;
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n]) return 0xFFFD;  // overlong form
    len = n;
    return c;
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
    while (!s.empty()) {
        std::size_t len = 0;
        char32_t c = decode_utf8(s, len);
        if (c == 0xFFFD && !s.starts_with("\xEF\xBF\xBD")) return false;
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
        s.remove_prefix(len);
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

}  // namespace lorv_core::core::text
