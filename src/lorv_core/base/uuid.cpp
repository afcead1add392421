#include "lorv_core/base/uuid.hpp"

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/random.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_core::base {

namespace {

Result<Uuid> invalid(std::string_view text) {
    return fail(ErrorKind::InvalidInput, "invalid UUID `" + std::string(text) + "`");
}

}  // namespace

Uuid Uuid::new_v4() {
    std::array<std::uint8_t, 16> b{};
    base::secure_random(b.data(), b.size());
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return Uuid(b);
}

Result<Uuid> Uuid::parse(std::string_view text) {
    std::string_view s = text;
    if (s.size() >= 9 && (s.substr(0, 9) == "urn:uuid:" || s.substr(0, 9) == "URN:UUID:"))
        s.remove_prefix(9);
    else if (s.size() == 38 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, 36);

    std::string digits;
    if (s.size() == 36) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            bool dash_slot = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash_slot != (s[i] == '-')) return invalid(text);
            if (!dash_slot) digits.push_back(s[i]);
        }
    } else if (s.size() == 32) {
        digits = s;
    } else {
        return invalid(text);
    }
    std::array<std::uint8_t, 16> b{};
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = text::hex_value(digits[2 * i]);
        int lo = text::hex_value(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return invalid(text);
        b[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return Uuid(b);
}

std::string Uuid::to_string() const {
    std::string out = text::hex(bytes_);
    // 8-4-4-4-12 digits; inserted from the end so the places stay put.
    for (std::size_t at : {20, 16, 12, 8}) out.insert(at, 1, '-');
    return out;
}

}  // namespace lorv_core::base

namespace lorv_core::base::json {

Result<Uuid> Codec<Uuid>::read(const Value& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a UUID string"));
    auto r = Uuid::parse(v.get_ref<const std::string&>());
    if (!r) return std::unexpected(custom(r.error().message()));
    return *r;
}

Value Codec<Uuid>::write(const Uuid& u) { return u.to_string(); }

}  // namespace lorv_core::base::json
