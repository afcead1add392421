#pragma once
// The JSON helpers that pane-channel payloads are built with. Heavy (the JSON
// library): include only from .cpp files that encode or decode.

#include <span>
#include <string_view>

#include "lorv_core/base/json.hpp"
#include "lorv_core/wire/frame.hpp"

namespace lorv_core::wire::protocol {

// Compact JSON text of a value as bytes. Text that is not valid UTF-8 (a
// path from the file system) cannot be written.
Result<Bytes> json_bytes(const base::json::Value& value);

template <class T>
Result<Bytes> to_json(const T& value) {
    return json_bytes(base::json::to_value(value));
}

inline std::string_view as_text(std::span<const std::uint8_t> payload) {
    return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

// Reads one JSON value (whitespace around it allowed, nothing else) as T.
template <class T>
Result<T> from_json(std::span<const std::uint8_t> payload) {
    return base::json::from_str<T>(as_text(payload));
}

}  // namespace lorv_core::wire::protocol
