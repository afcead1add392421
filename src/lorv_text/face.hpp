#pragma once
// A loaded face: the font bytes (copied, static or mapped from a file), the
// HarfBuzz face and font used for shaping and metrics, and the FreeType face
// used for rasterising. HarfBuzz works in font units (its scale is the
// face's units per em); callers scale results by size / units per em.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "lorv_text/error.hpp"
#include "lorv_text/font.hpp"

namespace lorv::text {

// The bytes and library objects of one face of a font file; shared by the
// synthetic variants (emboldened, slanted) of that face.
class FaceData {
public:
    // Takes ownership of `blob` (one reference).
    static Result<std::shared_ptr<FaceData>> load(FT_Library lib, hb_blob_t* blob, unsigned index);
    ~FaceData();
    FaceData(const FaceData&) = delete;
    FaceData& operator=(const FaceData&) = delete;

    hb_font_t* hb() const { return font_; }
    FT_Face ft() const { return ft_; }
    float upem() const { return upem_; }
    bool colour() const { return colour_; }
    bool scalable() const { return scalable_; }
    const std::string& family() const { return family_; }
    const std::string& style() const { return style_; }
    float weight() const { return weight_; }
    bool italic() const { return italic_; }

    // The glyph for a character, or nothing when the face lacks it.
    std::optional<std::uint32_t> glyph(char32_t c) const;
    bool has(char32_t c) const { return glyph(c).has_value(); }
    // Sets the FreeType face's pixel size unless it is set already.
    bool set_pixel_size(float size);
    // The font file's bytes and the face's index in it, from which another
    // FreeType face of the same glyphs can be opened (one per thread).
    std::span<const std::uint8_t> bytes() const;
    unsigned index() const { return index_; }
    // Metrics at a size of one unit per pixel (read once; they scale
    // linearly).
    const FontMetrics& unit_metrics() const { return unit_metrics_; }

private:
    FaceData() = default;

    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    FT_Face ft_ = nullptr;
    float upem_ = 1000;
    bool colour_ = false;
    bool scalable_ = true;
    std::string family_;
    std::string style_;
    float weight_ = kWeightNormal;
    bool italic_ = false;
    float ft_size_ = -1;
    unsigned index_ = 0;
    FontMetrics unit_metrics_;
};

// Sets a FreeType face of a font to `size` pixels: the size itself when the
// face is scalable, else its bitmap strike closest above it.
bool set_ft_pixel_size(FT_Face ft, bool scalable, float size);

// A face as the text system hands it out: shared data plus the synthetic
// styles the rasteriser applies when a family lacks a real bold or italic.
struct Face {
    std::shared_ptr<FaceData> data;
    bool synthetic_bold = false;
    bool synthetic_italic = false;
    bool registered = false;

    FontMetrics metrics(float size) const;
    std::optional<GlyphBounds> bounds(std::uint32_t glyph, float size) const;
    FontInfo info() const;
};

}  // namespace lorv::text
