#pragma once
// Key-by-key reading for records whose wire form the declarative codec
// cannot express (keys left out under a condition, defaults that differ
// between a new and a stored record). Heavy: include from .cpp files only.

#include <string_view>

#include "lorv_core/base/json.hpp"

namespace lorv_core::base::json {

// Reads `key` of the object `obj` into `out` when present; an absent key
// keeps `out`, a value that does not convert fails.
template <class M>
Result<void> read_key(const Value& obj, std::string_view key, M& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    auto r = Codec<M>::read(*it);
    if (!r) return std::unexpected(std::move(r.error()));
    out = std::move(*r);
    return {};
}

// The same for a key that must be present.
template <class M>
Result<void> read_required_key(const Value& obj, std::string_view key, M& out) {
    if (!obj.contains(key)) return std::unexpected(missing_field(key));
    return read_key(obj, key, out);
}

// The same for a tolerant key: a value that does not convert is handed to
// `reporter` and `out` takes the type's default.
template <class M>
void read_key_lenient(const Value& obj, std::string_view key, M& out, LenientReporter reporter) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    auto r = Codec<M>::read(*it);
    if (r) {
        out = std::move(*r);
    } else {
        if (reporter) reporter(*it, r.error());
        out = M{};
    }
}

}  // namespace lorv_core::base::json
