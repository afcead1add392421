#pragma once
// Rasterises one glyph of a face with FreeType: outlines into grayscale
// coverage (shifted by the subpixel offset, emboldened or slanted when the
// face is synthetic), colour bitmaps (emoji strikes) into premultiplied RGBA
// scaled to the requested size.

#include <cstdint>
#include <optional>

#include "lorv_text/face.hpp"
#include "lorv_text/glyph_atlas.hpp"

namespace lorv::text {

// Nothing when the glyph has no ink or FreeType cannot render it.
std::optional<GlyphBitmap> rasterize(const Face& face, std::uint32_t glyph, float size, int subpixel_x);
// The same with `ft`, a FreeType face of the same font as `face`'s already
// set to `size` (set_ft_pixel_size), which the caller alone uses meanwhile.
std::optional<GlyphBitmap> rasterize_with(FT_Face ft, const Face& face, std::uint32_t glyph, float size,
                                          int subpixel_x);

}  // namespace lorv::text
