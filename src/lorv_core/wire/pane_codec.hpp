#pragma once
// Helpers shared by the pane-channel message encoders and decoders (heavy:
// .cpp files only).

#include <fmt/format.h>

#include <charconv>

#include "lorv_core/wire/json_payload.hpp"

namespace lorv_core::wire::protocol::detail {

// The bare decimal payload of ids and exit codes.
template <class I>
Bytes decimal(I value) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return Bytes(buf, end);
}

// A JSON array of exactly `n` elements; fewer is "invalid length", more
// "trailing characters".
Result<const base::json::Value*> tuple_of(const base::json::Value& v, std::size_t n);

// Element `i` of a checked tuple, read as T.
template <class T>
Result<T> element(const base::json::Value& tuple, std::size_t i) {
    return base::json::from_value<T>(tuple[i]);
}

// Reads a payload as JSON (one value, whitespace around it).
inline Result<base::json::Value> parse_payload(std::span<const std::uint8_t> payload) {
    return base::json::parse(as_text(payload));
}

}  // namespace lorv_core::wire::protocol::detail
