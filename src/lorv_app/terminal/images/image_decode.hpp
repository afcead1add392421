#pragma once
// Turning an inline image into pixels: PNG, JPEG, GIF and WebP recognised
// by their content, and the raw RGB/RGBA bitmaps of the graphics protocol.
// Images larger than 16384 pixels a side or 256 MiB of decoded pixels are
// refused before their pixels are allocated. Runs on a pane's decode worker,
// never on the interface thread.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "lorv_core/server/sniff/kitty_graphics.hpp"

namespace lorv_app::terminal::images {

inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxDecodedBytes = 256ull * 1024 * 1024;

// 8-bit RGBA, rows top to bottom without padding.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class EncodedFormat : std::uint8_t { Png,
                                          Jpeg,
                                          Gif,
                                          WebP };

// Whether an image of that size may be decoded.
bool within_image_limits(std::uint64_t width, std::uint64_t height);
// The format the bytes start like, if any of the four.
std::optional<EncodedFormat> sniff_format(std::span<const std::uint8_t> bytes);
// The pixel size a PNG or GIF header states, read without decoding.
std::optional<std::pair<std::uint32_t, std::uint32_t>> encoded_size(std::span<const std::uint8_t> bytes);
// Decodes an encoded image; none when the format is unknown, the data is
// broken or the image is too large. Animated images give their first frame.
std::optional<DecodedImage> decode_encoded(std::span<const std::uint8_t> bytes);
// A graphics-protocol image record: its payload decoded (format "PNG" means
// any encoded image) or its raw pixels inflated and widened. None when
// decoding fails, a side is 0 or the bitmap is shorter than width × height.
std::optional<DecodedImage> decode_image(lorv_core::server::sniff::kitty_graphics::Image image);

}  // namespace lorv_app::terminal::images
