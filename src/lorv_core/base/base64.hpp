#pragma once
// Strict standard base64 (RFC 4648 alphabet, "=" padding required), as the
// terminal side-channel protocols carry their payloads.

#include <optional>
#include <string>
#include <string_view>

namespace lorv_core::base::base64 {

// None for a length that is not a multiple of 4, a character outside the
// alphabet, misplaced padding or non-zero bits under the padding.
std::optional<std::string> decode_strict(std::string_view text);
std::string encode(std::string_view bytes);

}  // namespace lorv_core::base::base64
