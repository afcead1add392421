#pragma once
// The glyph atlas: rasterised glyphs packed into textures that backends draw
// from. Outline glyphs are grayscale coverage, colour glyphs (emoji)
// premultiplied RGBA. A texture's generation changes whenever its pixels
// do, so a backend re-uploads only what changed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lorv_text/font.hpp"

namespace lorv::text {

enum class AtlasFormat : std::uint8_t {
    Coverage8,          // one byte per pixel: coverage 0..255
    PremultipliedRgba8  // four bytes per pixel: R, G, B, A, premultiplied
};

struct AtlasTexture {
    std::uint32_t id = 0;
    AtlasFormat format = AtlasFormat::Coverage8;
    int width = 0;
    int height = 0;
    std::uint64_t generation = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, stride width * bytes_per_pixel()

    int bytes_per_pixel() const { return format == AtlasFormat::Coverage8 ? 1 : 4; }
    std::size_t stride() const { return static_cast<std::size_t>(width) * bytes_per_pixel(); }
};

// Horizontal subpixel positions a glyph is rasterised at (quarters of a
// device pixel).
inline constexpr int kSubpixelVariants = 4;

// What to rasterise: a glyph of a face at a size in device pixels, shifted
// right by subpixel_x / kSubpixelVariants of a pixel.
struct GlyphKey {
    FontId font;
    std::uint32_t glyph = 0;
    float size = 0;  // device pixels (font size × scale factor)
    std::uint8_t subpixel_x = 0;
    bool operator==(const GlyphKey&) const = default;
};

// Where a rasterised glyph lives. The tile's top-left corner goes at
// (pen x + left, baseline y - top) in device pixels, pen x being the glyph's
// whole-pixel origin (the fraction is in the subpixel variant).
struct AtlasTile {
    std::uint32_t texture = 0;
    int x = 0;  // rectangle in the texture, pixels
    int y = 0;
    int width = 0;
    int height = 0;
    int left = 0;  // bearing: from the pen to the tile's left edge
    int top = 0;   // bearing: from the baseline up to the tile's top edge
    bool colour = false;
};

// A glyph of a shaped line placed for drawing: its tile and where it goes, in
// device pixels (top-left corner, whole pixels), and which shaped run and
// glyph of that run it is (so the caller picks the run's colour).
struct GlyphQuad {
    AtlasTile tile;
    int x = 0;
    int y = 0;
    std::uint32_t run = 0;
    std::uint32_t glyph = 0;
};

// Read-only view of the atlas for backends.
class AtlasView {
public:
    virtual ~AtlasView() = default;
    // Textures by id; ids are dense from 0. Null for an unknown id.
    virtual const AtlasTexture* texture(std::uint32_t id) const = 0;
    virtual std::size_t texture_count() const = 0;
    // Bytes held by all textures' pixels.
    virtual std::size_t memory_bytes() const = 0;
    virtual std::size_t glyph_count() const = 0;
};

}  // namespace lorv::text
