/*
 * Draws one test picture, red on the left and blue on the right, and runs it through the encoders
 * of libpng, libjpeg, giflib and libwebp. Each encoder returns a complete file as a byte vector
 * and frees what its library allocated. PNG, JPEG and WebP start from the same RGBA buffer, while
 * GIF writes palette indices with the same split, so one set of colour checks fits every format.
 */
#pragma once
// Small images made with the image libraries' encoders, for the decoders.

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace pane_testing {

using Pixels = std::vector<std::uint8_t>;

// A w × h RGBA picture: red left half, blue right half, opaque.
inline Pixels halves(std::uint32_t w, std::uint32_t h) {
    Pixels p(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* px = &p[(std::size_t(y) * w + x) * 4];
            // Integer division gives an odd column to blue: at width 5 columns 0 and 1 are red, 2
            // to 4 blue.
            bool left = x < w / 2;
            px[0] = left ? 255 : 0;
            px[1] = 0;
            px[2] = left ? 0 : 255;
            px[3] = 255;
        }
    return p;
}

inline Pixels encode_png(std::uint32_t w, std::uint32_t h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    auto pixels = halves(w, h);
    png_alloc_size_t size = 0;
    // With no output buffer this call only reports the size needed; the second call writes.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Pixels out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

inline Pixels encode_jpeg(std::uint32_t w, std::uint32_t h) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // The library allocates this buffer with malloc, and buf and size are final only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 4;
    c.in_color_space = JCS_EXT_RGBA;
    // Defaults depend on in_color_space and reset the quality, so this call stands between the
    // two.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    auto pixels = halves(w, h);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &pixels[std::size_t(c.next_scanline) * w * 4];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Pixels out(buf, buf + size);
    std::free(buf);
    return out;
}

inline Pixels encode_gif(int w, int h) {
    Pixels out;
    int err = 0;
    GifFileType* gif = EGifOpen(
        &out, [](GifFileType* g, const GifByteType* b, int n) {
            auto* o = static_cast<Pixels*>(g->UserData);
            o->insert(o->end(), b, b + n);
            return n;
        },
        &err);
    GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    EGifPutScreenDesc(gif, w, h, 1, 0, map);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(w), 0);
    for (int x = 0; x < w; ++x) line[std::size_t(x)] = x < w / 2 ? 0 : 1;
    for (int y = 0; y < h; ++y) EGifPutLine(gif, line.data(), w);
    // Closing writes the GIF trailer through the callback, so out is complete only after it.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

inline Pixels encode_webp(int w, int h) {
    auto pixels = halves(std::uint32_t(w), std::uint32_t(h));
    std::uint8_t* buf = nullptr;
    std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), w, h, w * 4, &buf);
    Pixels out(buf, buf + size);
    WebPFree(buf);
    return out;
}

}  // namespace pane_testing
