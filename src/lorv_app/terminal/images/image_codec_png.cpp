// PNG through libpng's simplified reading interface.

#include <png.h>

#include "lorv_app/terminal/images/image_codecs.hpp"

namespace lorv_app::terminal::images {

std::optional<DecodedImage> decode_png(std::span<const std::uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // The header has been read by now, so libpng holds state that this early return must free.
    if (!within_image_limits(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Set before PNG_IMAGE_SIZE, which depends on it; libpng then converts the file's colour type
    // to four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    DecodedImage out{image.width, image.height, {}};
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // Row stride 0 means rows without padding.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace lorv_app::terminal::images
