#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding required), as the terminal
// side-channel protocols carry their payloads and the control channel its
// byte fields. Decoding accepts only the canonical form: a multiple of four
// characters, "=" only at the end, no bits set under the padding.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_core/base/error.hpp"

namespace lorv_core::base::base64 {

std::string encode(std::string_view bytes);
// InvalidData naming the fault: "Invalid padding", "Invalid symbol {byte},
// offset {i}." or "Invalid last symbol {byte}, offset {i}.".
Result<std::string> decode(std::string_view text);
// decode, without the reason.
std::optional<std::string> decode_strict(std::string_view text);

// JSON codec of byte fields: a base64 string.
nlohmann::ordered_json serialize(std::string_view bytes);
Result<std::string> deserialize(const nlohmann::ordered_json& value);

}  // namespace lorv_core::base::base64
