#include "png_out.hpp"

#include <png.h>

namespace gui_probe {

bool write_png(const Image& image, const std::string& path) {
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(image.w);
    out.height = static_cast<png_uint_32>(image.h);
    // 0x00RRGGBB in memory on a little-endian machine is B, G, R, X.
    out.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> opaque = image.px;
    for (auto& p : opaque) p |= 0xff000000u;
    return png_image_write_to_file(&out, path.c_str(), 0, opaque.data(), image.w * 4, nullptr) != 0;
}

}  // namespace gui_probe
