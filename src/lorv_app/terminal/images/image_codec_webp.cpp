// WebP through libwebp (the first frame of an animation is not decoded by
// this interface; such files are refused).

#include <webp/decode.h>

#include "lorv_app/terminal/images/image_codecs.hpp"

namespace lorv_app::terminal::images {

std::optional<DecodedImage> decode_webp(std::span<const std::uint8_t> bytes) {
    int w = 0, h = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return std::nullopt;
    if (w <= 0 || h <= 0 || !within_image_limits(std::uint32_t(w), std::uint32_t(h))) return std::nullopt;
    DecodedImage out{std::uint32_t(w), std::uint32_t(h), {}};
    out.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.rgba.data(), out.rgba.size(), w * 4)) return std::nullopt;
    return out;
}

}  // namespace lorv_app::terminal::images
