// GIF through giflib: the first image of the file, composed onto a
// transparent canvas of the logical screen's size.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "lorv_app/terminal/images/image_codecs.hpp"

namespace lorv_app::terminal::images {

namespace {

struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

// The read callback given to giflib. Near the end it hands over what is left: with 10 bytes, pos 8
// and len 5 it copies 2 and returns 2, then 0 from there on, which giflib takes as a failed read.
int read_from(GifFileType* gif, GifByteType* buf, int len) {
    auto* src = static_cast<Source*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(std::size_t(std::max(len, 0)), src->bytes.size() - src->pos);
    std::memcpy(buf, src->bytes.data() + src->pos, n);
    src->pos += n;
    return int(n);
}

struct Closer {
    GifFileType* gif;
    // Runs on every return of decode_gif; gif is null when the open failed.
    ~Closer() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

// The transparent colour index of the graphics control block before the
// image, or -1.
int transparent_index(const GifByteType* ext) {
    // ext[0] is the block's length and ext[1] its flags, whose lowest bit says that ext[4] holds a
    // transparent index.
    if (ext[0] < 4) return -1;
    return (ext[1] & 0x01) ? ext[4] : -1;
}

bool read_first_image(GifFileType* gif, DecodedImage& out) {
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext) transparent = transparent_index(ext);
            // The remaining sub-blocks have to be read through before the next record can be
            // found.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
        const GifImageDesc& d = gif->Image;
        // The image's own palette wins over the file's shared one.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || d.Width <= 0 || d.Height <= 0) return false;
        std::vector<GifPixelType> line(std::size_t(d.Width));
        // Interlaced images come in four passes of rows.
        static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        // Row numbers in the order the file stores them. For an interlaced image of height 10 that
        // is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        std::vector<int> order;
        if (d.Interlace) {
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < d.Height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // Read even when the row falls off the canvas, since the compressed rows can only be
            // decoded in sequence.
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return false;
            int cy = d.Top + y;
            if (cy < 0 || std::uint32_t(cy) >= out.height) continue;
            for (int x = 0; x < d.Width; ++x) {
                int cx = d.Left + x;
                int index = line[std::size_t(x)];
                // Skipped pixels stay transparent, as the canvas began. Without a transparent
                // colour the value is -1, which no index equals.
                if (cx < 0 || std::uint32_t(cx) >= out.width || index == transparent || index >= map->ColorCount)
                    continue;
                const GifColorType& c = map->Colors[index];
                std::uint8_t* px = out.rgba.data() + (std::size_t(cy) * out.width + std::size_t(cx)) * 4;
                px[0] = c.Red;
                px[1] = c.Green;
                px[2] = c.Blue;
                px[3] = 255;
            }
        }
        return true;
    }
}

}  // namespace

std::optional<DecodedImage> decode_gif(std::span<const std::uint8_t> bytes) {
    // Declared before the Closer, so it still exists when giflib closes the file.
    Source src{bytes};
    int err = 0;
    Closer gif{DGifOpen(&src, read_from, &err)};
    if (!gif.gif) return std::nullopt;
    // A negative size becomes 0, which within_image_limits refuses before the canvas is allocated.
    auto w = std::uint32_t(std::max(gif.gif->SWidth, 0)), h = std::uint32_t(std::max(gif.gif->SHeight, 0));
    if (!within_image_limits(w, h)) return std::nullopt;
    DecodedImage out{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0)};
    if (!read_first_image(gif.gif, out)) return std::nullopt;
    return out;
}

}  // namespace lorv_app::terminal::images
