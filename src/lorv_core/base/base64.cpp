#include "lorv_core/base/base64.hpp"

#include <array>
#include <cstdint>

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

}  // namespace

std::optional<std::string> decode_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t acc = 0;
        for (int k = 0; k < 4; ++k) {
            if (k >= 4 - pad) {
                acc <<= 6;
                continue;
            }
            auto v = kTable[static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])];
            if (v < 0) return std::nullopt;
            acc = (acc << 6) | static_cast<std::uint32_t>(v);
        }
        if ((pad == 1 && (acc & 0xff)) || (pad == 2 && (acc & 0xffff))) return std::nullopt;
        out.push_back(static_cast<char>(acc >> 16));
        if (pad < 2) out.push_back(static_cast<char>((acc >> 8) & 0xff));
        if (pad < 1) out.push_back(static_cast<char>(acc & 0xff));
    }
    return out;
}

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

}  // namespace lorv_core::base::base64
