#include "lorv_core/base/base64.hpp"

#include <array>
#include <cstdint>

#include "lorv_core/base/json.hpp"

namespace lorv_core::base::base64 {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kTable = make_table();

int sextet(char c) { return kTable[static_cast<unsigned char>(c)]; }

}  // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t acc = static_cast<unsigned char>(bytes[i]) << 16;
        std::size_t n = bytes.size() - i;
        if (n > 1) acc |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (n > 2) acc |= static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(acc >> 18) & 63]);
        out.push_back(kAlphabet[(acc >> 12) & 63]);
        out.push_back(n > 1 ? kAlphabet[(acc >> 6) & 63] : '=');
        out.push_back(n > 2 ? kAlphabet[acc & 63] : '=');
    }
    return out;
}

Result<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) return fail(ErrorKind::InvalidData, "Invalid padding");
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    for (std::size_t i = 0; i + pad < text.size(); ++i)
        if (sextet(text[i]) < 0)
            return fail(ErrorKind::InvalidData, "Invalid symbol " + std::to_string(static_cast<unsigned char>(text[i])) +
                                                    ", offset " + std::to_string(i) + ".");
    if (pad > 0) {
        std::size_t last = text.size() - 1 - pad;
        int mask = pad == 2 ? 0x0f : 0x03;
        if (sextet(text[last]) & mask)
            return fail(ErrorKind::InvalidData, "Invalid last symbol " +
                                                    std::to_string(static_cast<unsigned char>(text[last])) + ", offset " +
                                                    std::to_string(last) + ".");
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t acc = 0;
        int have = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            acc <<= 6;
            if (i + k < text.size() - pad) {
                acc |= static_cast<std::uint32_t>(sextet(text[i + k]));
                ++have;
            }
        }
        out.push_back(static_cast<char>(acc >> 16));
        if (have > 2) out.push_back(static_cast<char>((acc >> 8) & 0xff));
        if (have > 3) out.push_back(static_cast<char>(acc & 0xff));
    }
    return out;
}

std::optional<std::string> decode_strict(std::string_view text) {
    auto out = decode(text);
    if (!out) return std::nullopt;
    return std::move(*out);
}

json::Value serialize(std::string_view bytes) { return json::Value(encode(bytes)); }

Result<std::string> deserialize(const json::Value& value) {
    if (!value.is_string()) return std::unexpected(json::invalid_type(value, "a base64 string"));
    auto out = decode(value.get_ref<const std::string&>());
    if (!out) return std::unexpected(json::custom(out.error().message()));
    return out;
}

}  // namespace lorv_core::base::base64
