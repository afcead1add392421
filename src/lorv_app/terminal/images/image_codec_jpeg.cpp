// JPEG through libjpeg(-turbo), straight to RGBA.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "lorv_app/terminal/images/image_codecs.hpp"

namespace lorv_app::terminal::images {

namespace {

// libjpeg reports fatal errors through a callback that must not return.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

[[noreturn]] void on_error(j_common_ptr info) {
    auto* mgr = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(mgr->escape, 1);
}

void quiet(j_common_ptr, int) {}

// Kept out of the function that calls setjmp, so no object with a
// destructor lives across the jump.
bool read_pixels(jpeg_decompress_struct& info, DecodedImage& out) {
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t(out.width) * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgba.data() + std::size_t(info.output_scanline) * stride;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

std::optional<DecodedImage> decode_jpeg(std::span<const std::uint8_t> bytes) {
    jpeg_decompress_struct info{};
    ErrorManager err{};
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = on_error;
    err.base.emit_message = quiet;
    // Made before setjmp: a jump back never skips its destructor.
    DecodedImage out;
    volatile bool ok = false;
    if (setjmp(err.escape) == 0) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && within_image_limits(info.image_width, info.image_height)) {
            info.out_color_space = JCS_EXT_RGBA;
            out.width = info.image_width;
            out.height = info.image_height;
            out.rgba.resize(std::size_t(out.width) * out.height * 4);
            ok = read_pixels(info, out);
        }
    }
    jpeg_destroy_decompress(&info);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace lorv_app::terminal::images
