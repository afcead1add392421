#pragma once
// 128-bit identifiers: random version 4 from the system's secure source;
// text is lower-case hyphenated, 36 characters.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"

namespace lorv_core::base {

class Uuid {
public:
    constexpr Uuid() = default;
    explicit constexpr Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Uuid new_v4();
    static constexpr Uuid nil() { return Uuid(); }
    // Accepts the plain 32-digit, hyphenated, braced and "urn:uuid:" forms,
    // in either letter case.
    static Result<Uuid> parse(std::string_view text);

    std::string to_string() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    bool is_nil() const { return *this == Uuid(); }
    unsigned version() const { return bytes_[6] >> 4; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace lorv_core::base

template <>
struct lorv_core::base::json::Codec<lorv_core::base::Uuid> {
    static Result<Uuid> read(const Value& v);
    static Value write(const Uuid& u);
};

template <>
struct std::hash<lorv_core::base::Uuid> {
    std::size_t operator()(const lorv_core::base::Uuid& u) const noexcept {
        std::size_t h = 0;
        for (auto b : u.bytes()) h = h * 131 + b;
        return h;
    }
};
