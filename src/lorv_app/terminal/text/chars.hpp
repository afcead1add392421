#pragma once
// Line texts as the text functions of a pane see them: one element per
// Unicode scalar value, so that every index is a character index.

#include <cstddef>
#include <string>
#include <string_view>

namespace lorv_app::terminal::text {

// Invalid UTF-8 becomes U+FFFD.
std::u32string to_chars(std::string_view utf8);
std::string to_utf8(std::u32string_view chars);
// Unicode White_Space.
bool is_space(char32_t c);
// The characters of `s` that are ASCII letters, A-Z to a-z.
char32_t ascii_lower(char32_t c);

// The longest run of characters that are not white space around index
// `at` (which must not be white space): [start, end], inclusive.
struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    bool contains(std::size_t i) const { return start <= i && i <= end; }
    bool operator==(const Span&) const = default;
};
Span word_at(std::u32string_view line, std::size_t at);

}  // namespace lorv_app::terminal::text
