#pragma once
// The decoders behind decode_encoded, one per format (image_codec_*.cpp).
// Each reads the image's size first and gives up without allocating pixels
// when within_image_limits refuses it.

#include <optional>
#include <span>

#include "lorv_app/terminal/images/image_decode.hpp"

namespace lorv_app::terminal::images {

std::optional<DecodedImage> decode_png(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> decode_jpeg(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> decode_gif(std::span<const std::uint8_t> bytes);
std::optional<DecodedImage> decode_webp(std::span<const std::uint8_t> bytes);

}  // namespace lorv_app::terminal::images
