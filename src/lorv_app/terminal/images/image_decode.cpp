/*
 * Turns an inline image record into RGBA pixels. decode_image sends encoded payloads through
 * decode_encoded, which picks a codec by the leading bytes, and has raw bitmaps widened by the
 * record itself; both ways end in the same check of the pixel buffer against the stated size.
 * encoded_size reads dimensions from the header alone, and within_image_limits is the shared bound
 * on them.
 */
#include "lorv_app/terminal/images/image_decode.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "lorv_app/terminal/images/image_codecs.hpp"

namespace lorv_app::terminal::images {

namespace kg = lorv_core::server::sniff::kitty_graphics;

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

using Decode = std::optional<DecodedImage> (*)(std::span<const std::uint8_t>);
// Indexed by the value of EncodedFormat, so the order must follow the enum: Png, Jpeg, Gif, WebP.
constexpr std::array<Decode, 4> kDecoders = {lorv_app::terminal::images::decode_png, lorv_app::terminal::images::decode_jpeg, lorv_app::terminal::images::decode_gif,
                                             lorv_app::terminal::images::decode_webp};

}  // namespace

bool within_image_limits(std::uint64_t width, std::uint64_t height) {
    // The side limits come first and keep the product from overflowing: it is at most 16384 *
    // 16384 * 4, or 1 GiB. An image of 8192 by 8192 needs exactly 256 MiB and still passes.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height * 4 <= kMaxDecodedBytes;
}

std::optional<EncodedFormat> sniff_format(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) return EncodedFormat::Png;
    if (starts_with(bytes, "\xff\xd8\xff")) return EncodedFormat::Jpeg;
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return EncodedFormat::Gif;
    // RIFF is a container for other kinds of data too; the name at byte 8, after the four-byte
    // length, tells WebP apart.
    if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) return EncodedFormat::WebP;
    return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> encoded_size(std::span<const std::uint8_t> bytes) {
    const auto format = sniff_format(bytes);
    // PNG: the IHDR chunk's big-endian width and height follow the signature.
    if (format == EncodedFormat::Png && bytes.size() >= 24 && starts_with(bytes, "IHDR", 12)) {
        // Bytes 00 00 01 40 give 320.
        const auto be = [&](std::size_t at) {
            return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                   std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
        };
        return std::pair{be(16), be(20)};
    }
    // GIF: the logical screen's little-endian width and height.
    if (format == EncodedFormat::Gif && bytes.size() >= 10)
        return std::pair{std::uint32_t(bytes[6] | bytes[7] << 8), std::uint32_t(bytes[8] | bytes[9] << 8)};
    // JPEG and WebP end here as well, like a header cut short.
    return std::nullopt;
}

std::optional<DecodedImage> decode_encoded(std::span<const std::uint8_t> bytes) {
    auto format = sniff_format(bytes);
    if (!format) return std::nullopt;
    return kDecoders[static_cast<std::size_t>(*format)](bytes);
}

std::optional<DecodedImage> decode_image(kg::Image image) {
    std::optional<DecodedImage> out;
    if (image.format == kg::Format::Png) {
        out = decode_encoded(std::span(reinterpret_cast<const std::uint8_t*>(image.data.data()), image.data.size()));
    } else {
        // Checked before inflating, so a tiny compressed payload cannot ask
        // for a huge bitmap.
        if (!within_image_limits(image.width, image.height)) return std::nullopt;
        auto pixels = image.take_rgba8();
        if (!pixels) return std::nullopt;
        out = DecodedImage{image.width, image.height, std::vector<std::uint8_t>(pixels->begin(), pixels->end())};
    }
    if (!out || out->width == 0 || out->height == 0) return std::nullopt;
    // Widened first, so the product is not taken in 32 bits.
    const std::uint64_t bytes = std::uint64_t{out->width} * out->height * 4;
    // A 2 by 2 image needs 16 bytes: a buffer of 12 is refused, one of 20 is cut to 16.
    if (out->rgba.size() < bytes) return std::nullopt;
    // Bytes past the stated size are no pixels of the image; a program
    // sending them must not make the pane keep them.
    out->rgba.resize(bytes);
    return out;
}

}  // namespace lorv_app::terminal::images
