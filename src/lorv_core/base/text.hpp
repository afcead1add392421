#pragma once
// UTF-8 text helpers shared across lorv: validity, lossy decoding, Unicode
// white space (the White_Space property) and trimming; hexadecimal digits and
// percent escapes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_core::base::text {

bool is_white_space(char32_t c);

// Decodes one UTF-8 sequence at the start of `s`; sets `len` to its length
// (for an invalid sequence, the length of its maximal valid prefix, at least
// 1, which then decodes as U+FFFD). `s` must not be empty.
char32_t decode_utf8(std::string_view s, std::size_t& len);

std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
std::string_view trim(std::string_view s);
// ASCII white space trimmed at both ends.
std::string_view trim_ascii(std::string_view s);

bool contains_white_space(std::string_view s);
bool is_valid_utf8(std::string_view s);
// ASCII control characters (below U+0020 and U+007F).
bool contains_control(std::string_view s);

// Unicode white space at byte offset `i`: its length in bytes, or 0.
std::size_t space_at(std::string_view s, std::size_t i);
bool is_blank(std::string_view s);
// The runs of text between Unicode white space, in order.
std::vector<std::string_view> words_of(std::string_view s);
// ASCII letters lower-cased; every other byte kept.
std::string ascii_lower(std::string_view s);
// The first `n` characters (code points) of the text.
std::string_view first_chars(std::string_view s, std::size_t n);
// The longest prefix of at most `max` bytes that ends on a character boundary.
std::string_view cut_utf8(std::string_view s, std::size_t max);
// The last line that holds more than white space, trimmed (lines end at
// '\n' or '\r'); empty when there is none.
std::string_view last_line(std::string_view s);
// Invalid UTF-8 sequences replaced by U+FFFD (one per maximal invalid part).
std::string lossy(std::string_view s);
// Same, taking the text: valid text comes back as it is, not copied.
std::string lossy_owned(std::string s);
// Full Unicode lower-casing, one code point at a time; invalid sequences
// become U+FFFD.
std::string to_lower(std::string_view s);
// Bytes as lower-case hexadecimal, two digits each.
std::string hex(std::span<const std::uint8_t> bytes);
// The text in double quotes for messages: a backslash before '"' and '\\',
// \t \n \r for those controls, \u{hex} for other control characters.
std::string quoted(std::string_view s);
// The value of one hexadecimal digit of either case, or -1 for any other byte.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// "%XX" escapes decoded; anything else, a "%" without two hex digits
// included, copied.
std::string percent_decode(std::string_view bytes);

}  // namespace lorv_core::base::text
