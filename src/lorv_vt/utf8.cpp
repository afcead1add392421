/*
 * Encodes code points as UTF-8, repairs and checks UTF-8 text, and converts bytes to and from
 * base64. The repair pass holds the byte-range rules; the validity check just runs it and
 * compares, so the two cannot disagree. Both base64 directions move bits through a 32-bit integer,
 * but the encoder reads a table while the decoder tests character ranges. No state survives a
 * call.
 */
#include "lorv_vt/utf8.hpp"

#include <cstdint>

namespace lorv_vt {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        // The lead byte takes the bits above the low six: U+00E9 gives 0xc0 | 3 = 0xc3, then 0x80
        // | 0x29 = 0xa9.
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

std::string sanitize_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        uint8_t b = uint8_t(s[i]);
        if (b < 0x80) {
            out.push_back(char(b));
            ++i;
            continue;
        }
        int need = 0;
        // Only the first continuation byte can have a narrowed range; the loop widens it again
        // after one step.
        uint8_t lo = 0x80, hi = 0xbf;
        if (b >= 0xc2 && b <= 0xdf)
            need = 1;
        else if (b >= 0xe0 && b <= 0xef) {
            need = 2;
            // After 0xe0 a byte below 0xa0 would be an overlong form, and after 0xed one above
            // 0x9f would encode a surrogate.
            lo = b == 0xe0 ? 0xa0 : 0x80;
            hi = b == 0xed ? 0x9f : 0xbf;
        } else if (b >= 0xf0 && b <= 0xf4) {
            need = 3;
            // After 0xf0 a byte below 0x90 would be overlong; after 0xf4 one above 0x8f would pass
            // U+10FFFF.
            lo = b == 0xf0 ? 0x90 : 0x80;
            hi = b == 0xf4 ? 0x8f : 0xbf;
        }
        size_t j = i + 1;
        // A stray continuation byte or an impossible lead leaves need at 0, so that single byte is
        // replaced.
        bool ok = need > 0;
        for (int k = 0; ok && k < need; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            uint8_t c = uint8_t(s[j]);
            if (c < lo || c > hi) {
                ok = false;
                break;
            }
            lo = 0x80;
            hi = 0xbf;
        }
        if (ok) {
            out.append(s.substr(i, j - i));
        } else {
            // The maximal invalid prefix becomes one replacement character.
            append_utf8(out, U'\uFFFD');
            if (j == i) j = i + 1;
        }
        // On failure j rests on the offending byte, which is then examined afresh: E2 82 41 yields
        // one U+FFFD and then 'A'.
        i = j;
    }
    return out;
}

// The repaired text is always valid, so it can equal the input only if the input was. A genuine
// U+FFFD in the input is copied unchanged and passes.
bool is_valid_utf8(std::string_view s) { return sanitize_utf8(s) == s; }

static constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // Adding to i rather than subtracting from size() keeps inputs shorter than two bytes from
    // wrapping around.
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    // One byte left over: 0x41 becomes v = 0x410000, whose top two sextets are both 16, giving
    // "QQ==".
    if (i + 1 == data.size()) {
        uint32_t v = uint8_t(data[i]) << 16;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    size_t pad = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else if (ch == '=') {
            ++pad;
            continue;
        } else
            return std::nullopt;
        // Data after a '=' is refused, so padding can only stand at the end.
        if (pad) return std::nullopt;
        // Spent bits are not cleared; they shift out at the top, and the 0xff mask below ignores
        // them.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xff));
        }
    }
    if (pad > 2) return std::nullopt;
    // Fewer than eight leftover bits are dropped, and padding is optional: "QQ" and "QQ==" both
    // decode to 'A'.
    return out;
}

}  // namespace lorv_vt
