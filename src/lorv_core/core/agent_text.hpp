#pragma once
// Small text helpers shared by the agent catalogue and the hook command:
// UTF-8 validity and Unicode white space, as the agent tools' own text
// handling sees them.

#include <cstddef>
#include <string>
#include <string_view>

namespace lorv_core::core::agent_text {

bool valid_utf8(std::string_view s);
// Unicode White_Space at byte offset `i`; returns its length in bytes, or 0.
std::size_t space_at(std::string_view s, std::size_t i);
// Removes Unicode white space at both ends.
std::string_view trim(std::string_view s);
bool is_blank(std::string_view s);
// ASCII letters lower-cased; every other byte kept.
std::string ascii_lower(std::string_view s);
// The first `n` characters (code points) of valid UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t n);

}  // namespace lorv_core::core::agent_text

namespace lorv_core::core::agent_text {
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy(std::string_view s);
}  // namespace lorv_core::core::agent_text
