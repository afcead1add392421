// Inline images as a program in a pane sends them: the server's image
// record (header and payload) as the interface reads it, then its pixels,
// encoded (PNG, JPEG, GIF, WebP) or raw. Decoding never crashes, never
// gives more pixels than the size it states, and stays within the limits.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "lorv_app/terminal/images/image_codecs.hpp"
#include "lorv_app/terminal/images/image_decode.hpp"

namespace images = lorv_app::terminal::images;
namespace kg = lorv_core::server::sniff::kitty_graphics;

namespace {

void check(const std::optional<images::DecodedImage>& d) {
    if (!d) return;
    if (!images::within_image_limits(d->width, d->height) ||
        d->rgba.size() != std::size_t(d->width) * d->height * 4)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1) {
        // Bare encoded bytes, as a file or an image escape carries them.
        (void)images::sniff_format(rest);
        (void)images::encoded_size(rest);
        check(images::decode_encoded(rest));
        return 0;
    }
    auto image = kg::Image::decode_frame_owned(std::string(rest.begin(), rest.end()));
    if (!image) return 0;
    check(images::decode_image(std::move(*image)));
    return 0;
}
