/*
 * Decodes, checks, trims, splits and escapes UTF-8 held in byte strings. One strict sequence check
 * underlies decoding, validation and lossy conversion, so they agree on what is malformed. The
 * decoder turns a malformed prefix into U+FFFD with a length of at least 1, which lets the loops
 * built on it advance over any bytes. Functions that return a string_view give a slice of the
 * caller's buffer, which must outlive the result, while those that return a std::string give a
 * copy.
 */
#include "lorv_core/base/text.hpp"

#include <fmt/format.h>
#include <utf8proc.h>

namespace lorv_core::base::text {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid; on an
// invalid one `bad` receives the length of its maximal valid prefix (at
// least 1), which lossy decoding replaces by one U+FFFD.
std::size_t utf8_seq(std::string_view s, std::size_t i, std::size_t& bad) {
    auto b = static_cast<unsigned char>(s[i]);
    bad = 1;
    if (b < 0x80) return 1;
    std::size_t need;
    // Bounds for the second byte, narrowed after four lead bytes: E0 and F0 would otherwise admit
    // overlong forms, ED surrogates, and F4 values above U+10FFFF. Leads that can start no valid
    // sequence (80 to C1, F5 to FF) return 0 with `bad` at 1.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        need = 1;
    else if (b == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if (b >= 0xE1 && b <= 0xEC)
        need = 2;
    else if (b == 0xED) {
        need = 2;
        hi = 0x9F;
    } else if (b >= 0xEE && b <= 0xEF)
        need = 2;
    else if (b == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3)
        need = 3;
    else if (b == 0xF4) {
        need = 3;
        hi = 0x8F;
    } else
        return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        auto c = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return 0;
        // In E2 82 41 the second byte passes and the third fails, so `bad` is 2 and the 41 is
        // decoded again as a character of its own.
        bad = k + 1;
    }
    return need + 1;
}

}  // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Reads s[0] unchecked, so `s` must not be empty. U+FFFD comes back both for malformed input and
// for a genuine U+FFFD in the text.
char32_t decode_utf8(std::string_view s, std::size_t& len) {
    std::size_t bad = 1;
    std::size_t n = utf8_seq(s, 0, bad);
    if (n == 0) {
        len = bad;
        return 0xFFFD;
    }
    len = n;
    auto b = static_cast<unsigned char>(s[0]);
    if (n == 1) return b;
    // The mask keeps the lead byte's payload bits. For E2 82 AC, n is 3 and the mask 0x0F, so cp
    // goes from 0x2 to 0x82 to 0x20AC.
    char32_t cp = b & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    return cp;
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
        // The decoded sequence must end exactly at the end of `s`. For a space followed by a stray
        // 80, the step back lands on the space, and without this test the stray byte would be
        // removed in its place.
        if (start + len != s.size() || !is_white_space(c)) break;
        s.remove_suffix(len);
    }
    return s;
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::string_view trim_ascii(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

bool contains_white_space(std::string_view s) {
    while (!s.empty()) {
        std::size_t len = 0;
        if (is_white_space(decode_utf8(s, len))) return true;
        s.remove_prefix(len);
    }
    return false;
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad;
        std::size_t n = utf8_seq(s, i, bad);
        if (n == 0) return false;
        i += n;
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

// Byte length of the white space character that starts at `i`, or 0 if there is none; `i` must be
// below s.size().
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

// A malformed prefix counts as one character, as it does when decoded.
std::string_view first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; count < n && i < s.size(); ++count) {
        std::size_t len = 0;
        decode_utf8(s.substr(i), len);
        i += len;
    }
    return s.substr(0, i);
}

std::string_view cut_utf8(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    // s[end] is the first byte dropped; while it is a continuation byte, the cut would split a
    // character. For 61 C3 A9 with max 2, end moves from 2 to 1 and only the 61 is kept.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

std::string_view last_line(std::string_view s) {
    while (!s.empty()) {
        const auto nl = s.find_last_of("\r\n");
        const std::string_view line = trim(nl == std::string_view::npos ? s : s.substr(nl + 1));
        if (!line.empty() || nl == std::string_view::npos) return line;
        // Dropping the break as well as the blank line handles CRLF in two rounds: "a\r\n" becomes
        // "a\r", then "a", which is returned.
        s = s.substr(0, nl);
    }
    return {};
}

std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> out;
    while (true) {
        s = trim_start(s);
        if (s.empty()) return out;
        // `n` moves by bytes, yet a word cannot end inside a character: a continuation byte
        // decodes as U+FFFD, which is not white space. The trim above ensures a first byte that is
        // not white space, so each word has at least one byte.
        std::size_t n = 0;
        while (n < s.size() && space_at(s, n) == 0) ++n;
        out.push_back(s.substr(0, n));
        s.remove_prefix(n);
    }
}

std::string lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Valid runs are copied whole, as they end.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad;
        std::size_t n = utf8_seq(s, i, bad);
        if (n == 0) {
            // The valid run must be flushed before its replacement to keep the order; the next run
            // starts after the malformed bytes.
            out.append(s.substr(run, i - run));
            out += "\xEF\xBF\xBD";
            i += bad;
            run = i;
        } else {
            i += n;
        }
    }
    out.append(s.substr(run));
    return out;
}

std::string lossy_owned(std::string s) {
    // Returning the parameter moves it, so valid text keeps its buffer.
    if (is_valid_utf8(s)) return s;
    return lossy(s);
}

std::string to_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        std::size_t len = 0;
        char32_t c = decode_utf8(s, len);
        s.remove_prefix(len);
        utf8proc_uint8_t buf[4];
        // The mapping is one code point to one code point, but the encoded length may change, so
        // the result can differ in size from the input. Malformed bytes come out as U+FFFD.
        auto n = utf8proc_encode_char(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    return out;
}

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 1;
        char32_t c = decode_utf8(s.substr(i), len);
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\t': out += "\\t"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            default:
                if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFD)
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                else
                    out.append(s.substr(i, len));
        }
        i += len;
    }
    out += '"';
    return out;
}

std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Both digits must lie inside the input: "%41" gives "A", while "%4" and "%zz" are copied
        // as they stand. Decoded bytes are not checked, so the result may not be valid UTF-8.
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            int hi = hex_value(bytes[i + 1]), lo = hex_value(bytes[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(bytes[i]);
    }
    return out;
}

}  // namespace lorv_core::base::text
