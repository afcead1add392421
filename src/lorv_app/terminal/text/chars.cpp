/*
 * Converts text between UTF-8 and one element per character, and finds the word around an index.
 */
#include "lorv_app/terminal/text/chars.hpp"

#include "lorv_core/base/text.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_app::terminal::text {

std::u32string to_chars(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    // Progress rests on the length the decoder reports, which must be at least 1 while bytes
    // remain.
    while (i < utf8.size()) {
        std::size_t len = 0;
        out.push_back(lorv_core::base::text::decode_utf8(utf8.substr(i), len));
        i += len;
    }
    return out;
}

std::string to_utf8(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) lorv_vt::append_utf8(out, c);
    return out;
}

bool is_space(char32_t c) { return lorv_core::base::text::is_white_space(c); }

char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

Span word_at(std::u32string_view line, std::size_t at) {
    std::size_t s = at;
    while (s > 0 && !is_space(line[s - 1])) --s;
    // The end stays on the last character of the word, not past it: "ab cd" at 3 gives {3, 4}.
    std::size_t e = at;
    while (e + 1 < line.size() && !is_space(line[e + 1])) ++e;
    return {s, e};
}

}  // namespace lorv_app::terminal::text
