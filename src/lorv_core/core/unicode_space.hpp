#pragma once
// Unicode white space (the White_Space property) over UTF-8 text: trimming
// and tests that the text rules of SSH targets and tab titles share.

#include <cstddef>
#include <string_view>

namespace lorv_core::core::text {

bool is_white_space(char32_t c);

// Decodes one UTF-8 sequence at the start of `s`; sets `len` to its length
// (1 for a byte that does not start a valid sequence, which then decodes as
// U+FFFD). `s` must not be empty.
char32_t decode_utf8(std::string_view s, std::size_t& len);

std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
std::string_view trim(std::string_view s);

bool contains_white_space(std::string_view s);
bool is_valid_utf8(std::string_view s);
// ASCII control characters (below U+0020 and U+007F).
bool contains_control(std::string_view s);

}  // namespace lorv_core::core::text
