/*
 * Converts group keys to and from their stored text. decode picks the kind by prefix and sends
 * custom names through trim, while encode adds the prefix back or repairs a path's bytes into
 * valid UTF-8. A path with invalid bytes therefore does not decode to the same key after encoding.
 */
#include "lorv_core/layout/group_key.hpp"

#include <utf8proc.h>

namespace lorv_core::layout::group_key {

namespace {

constexpr std::string_view kCustomPrefix = "custom:";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The Unicode White_Space property.
bool is_white_space(utf8proc_int32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s) {
    const auto* base = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    // begin == s.size() stands for "no visible character yet". One forward pass suffices: " a b "
    // sets begin to 1 and moves end to 2, then 4, giving "a b".
    std::size_t begin = s.size();
    std::size_t end = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        utf8proc_int32_t c;
        utf8proc_ssize_t n = utf8proc_iterate(base + i, static_cast<utf8proc_ssize_t>(s.size() - i), &c);
        std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 1;  // a bad byte is not white space
        if (n <= 0 || !is_white_space(c)) {
            if (begin == s.size()) begin = i;
            end = i + len;
        }
        i += len;
    }
    return begin == s.size() ? std::string_view() : s.substr(begin, end - begin);
}

// Each maximal ill-formed subsequence becomes one U+FFFD.
std::string to_utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t need = 0;
        // These bounds apply to the second byte only. The narrowed ones shut out overlong forms
        // (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            need = 1;
        else if (b == 0xE0)
            need = 2, lo = 0xA0;
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
            need = 2;
        else if (b == 0xED)
            need = 2, hi = 0x9F;
        else if (b == 0xF0)
            need = 3, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3)
            need = 3;
        else if (b == 0xF4)
            need = 3, hi = 0x8F;
        std::size_t j = i + 1;
        std::size_t got = 0;
        // Stops at the first byte that does not fit and leaves it for the next round: E2 82 41
        // becomes one U+FFFD followed by "A". A byte that cannot start a sequence keeps need at 0
        // and is replaced alone.
        while (need > 0 && got < need && j < s.size()) {
            auto c = static_cast<unsigned char>(s[j]);
            if (c < lo || c > hi) break;
            lo = 0x80;
            hi = 0xBF;
            ++j;
            ++got;
        }
        if (need > 0 && got == need)
            out.append(s.substr(i, j - i));
        else
            out.append(kReplacement);
        i = j;
    }
    return out;
}

}  // namespace

std::optional<GroupKey> GroupKey::custom(std::string_view name) {
    std::string_view t = trim(name);
    if (t.empty()) return std::nullopt;
    return GroupKey(Custom{std::string(t)});
}

std::optional<GroupKey> GroupKey::decode(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // A prefix with only white space after it gives nothing; it does not fall back to a path.
    if (text.starts_with(kCustomPrefix)) return custom(text.substr(kCustomPrefix.size()));
    return path(std::string(text));
}

std::string GroupKey::encode() const {
    if (const auto* c = as_custom()) return std::string(kCustomPrefix) + c->name;
    return to_utf8_lossy(as_path()->bytes);
}

}  // namespace lorv_core::layout::group_key
