#pragma once
// Small UTF-8 and base64 helpers of the terminal core.

#include <optional>
#include <string>
#include <string_view>

namespace lorv_vt {

void append_utf8(std::string& out, char32_t c);
// The text with each invalid sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view s);
bool is_valid_utf8(std::string_view s);
std::string base64_encode(std::string_view data);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace lorv_vt
