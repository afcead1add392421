/*
 * Opens one font blob in both HarfBuzz and FreeType and reads its names, weight and metrics once,
 * in font units. Face then answers for a given size by scaling those values by size / units per
 * em, while the FreeType face has to be set to a pixel size before it is used for rasterising.
 * HarfBuzz measures upwards from the baseline and the results here downwards, so vertical values
 * change sign on the way out.
 */
#include "lorv_text/face.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>

namespace lorv::text {

namespace {

std::string ot_name(hb_face_t* face, hb_ot_name_id_t id) {
    // The first call only asks for the length, without the terminator. The second takes the
    // buffer's capacity in `size` and puts back the characters written: "Hack" needs 5 bytes and
    // returns 4.
    unsigned len = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
    if (len == 0) return {};
    std::string out(len + 1, '\0');
    unsigned size = len + 1;
    hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, out.data());
    out.resize(size);
    return out;
}

// Metrics in font units, with stand-ins for what the font leaves out.
FontMetrics read_metrics(hb_font_t* f, float upem) {
    auto pos = [&](hb_ot_metrics_tag_t tag) {
        hb_position_t v = 0;
        hb_ot_metrics_get_position_with_fallback(f, tag, &v);
        return static_cast<float>(v);
    };
    FontMetrics m;
    m.ascent = pos(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
    // HarfBuzz gives the descender as a negative height, so -200 becomes a distance of 200. The
    // underline and strikeout offsets are flipped likewise.
    m.descent = -pos(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
    m.line_gap = std::max(0.0f, pos(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP));
    m.underline_position = -pos(HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
    m.underline_thickness = pos(HB_OT_METRICS_TAG_UNDERLINE_SIZE);
    m.strikethrough_position = -pos(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET);
    m.strikethrough_thickness = pos(HB_OT_METRICS_TAG_STRIKEOUT_SIZE);
    if (m.underline_thickness <= 0) m.underline_thickness = upem / 14.0f;
    if (m.strikethrough_thickness <= 0) m.strikethrough_thickness = m.underline_thickness;
    if (m.underline_position <= 0) m.underline_position = m.descent / 2;
    // A strikethrough has to lie above the baseline, which is negative here: an ascent of 900
    // gives -270.
    if (m.strikethrough_position >= 0) m.strikethrough_position = -m.ascent * 0.3f;
    return m;
}

}  // namespace

Result<std::shared_ptr<FaceData>> FaceData::load(FT_Library lib, hb_blob_t* blob, unsigned index) {
    std::shared_ptr<FaceData> d(new FaceData());
    // Stored before anything can fail, so that each early return releases the blob through the
    // destructor.
    d->blob_ = blob;
    d->index_ = index;
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(blob, &length);
    if (length == 0) return fail(ErrorKind::InvalidData, "empty font data");
    // FreeType reads from these bytes without copying them, so the blob must live as long as
    // `ft_`.
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes), static_cast<FT_Long>(length),
                           static_cast<FT_Long>(index), &d->ft_) != 0) {
        // Keeps the destructor from closing a face that was never opened.
        d->ft_ = nullptr;
        return fail(ErrorKind::InvalidData, "not a font FreeType can read");
    }
    d->face_ = hb_face_create(blob, index);
    d->font_ = hb_font_create(d->face_);
    d->upem_ = static_cast<float>(hb_face_get_upem(d->face_));
    if (d->upem_ <= 0) d->upem_ = 1000;
    d->colour_ = FT_HAS_COLOR(d->ft_);
    d->scalable_ = FT_IS_SCALABLE(d->ft_);
    // The typographic family groups all weights under one name ("Hack"
    // rather than "Hack Bold"); older fonts only have the legacy one.
    d->family_ = ot_name(d->face_, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (d->family_.empty()) d->family_ = d->ft_->family_name ? d->ft_->family_name : "";
    d->style_ = ot_name(d->face_, HB_OT_NAME_ID_TYPOGRAPHIC_SUBFAMILY);
    if (d->style_.empty()) d->style_ = d->ft_->style_name ? d->ft_->style_name : "";
    d->italic_ = (d->ft_->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    d->unit_metrics_ = read_metrics(d->font_, d->upem_);
    // The OS/2 table may be absent or hold no weight; then the bold flag decides between 700 and
    // 400.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(d->ft_, FT_SFNT_OS2));
        os2 && os2->usWeightClass > 0)
        d->weight_ = static_cast<float>(os2->usWeightClass);
    else
        d->weight_ = (d->ft_->style_flags & FT_STYLE_FLAG_BOLD) ? kWeightBold : kWeightNormal;
    return d;
}

FaceData::~FaceData() {
    // Closed before the blob whose bytes it reads. The FT_Library passed to load() must still
    // exist at this point.
    if (ft_) FT_Done_Face(ft_);
    if (font_) hb_font_destroy(font_);
    if (face_) hb_face_destroy(face_);
    if (blob_) hb_blob_destroy(blob_);
}

std::optional<std::uint32_t> FaceData::glyph(char32_t c) const {
    hb_codepoint_t g = 0;
    // Glyph 0 is the "missing glyph" box, so it counts as not found.
    if (!hb_font_get_nominal_glyph(font_, c, &g) || g == 0) return std::nullopt;
    return g;
}

bool set_ft_pixel_size(FT_Face ft, bool scalable, float size) {
    FT_Error err = 0;
    if (scalable) {
        // FreeType takes 26.6 fixed point, and at 72 dpi a point is a pixel: 13.5 pixels become
        // 864.
        err = FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72);
    } else {
        // A bitmap font (colour emoji): take the strike closest above the
        // size; the rasteriser scales it.
        int best = 0;
        for (int i = 0; i < ft->num_fixed_sizes; ++i) {
            const auto ppem = ft->available_sizes[i].y_ppem;
            const auto best_ppem = ft->available_sizes[best].y_ppem;
            const bool i_fits = ppem >= size * 64, best_fits = best_ppem >= size * 64;
            // Prefers the smallest strike that reaches the size, else the largest there is: of 20,
            // 32 and 64, size 24 takes 32 and size 100 takes 64.
            if ((i_fits && (!best_fits || ppem < best_ppem)) || (!i_fits && !best_fits && ppem > best_ppem))
                best = i;
        }
        // A font with neither outlines nor strikes reports failure.
        err = ft->num_fixed_sizes > 0 ? FT_Select_Size(ft, best) : 1;
    }
    return err == 0;
}

bool FaceData::set_pixel_size(float size) {
    // `ft_size_` starts at -1 and changes only on success, so a failed size is tried again on the
    // next call.
    if (size == ft_size_) return true;
    if (!set_ft_pixel_size(ft_, scalable_, size)) return false;
    ft_size_ = size;
    return true;
}

std::span<const std::uint8_t> FaceData::bytes() const {
    // The span points into the blob and is valid only while this FaceData lives.
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob_, &length);
    return {reinterpret_cast<const std::uint8_t*>(data), length};
}

FontMetrics Face::metrics(float size) const {
    const float s = size / data->upem();
    const FontMetrics& u = data->unit_metrics();
    return FontMetrics{u.ascent * s,
                       u.descent * s,
                       u.line_gap * s,
                       u.underline_position * s,
                       u.underline_thickness * s,
                       u.strikethrough_position * s,
                       u.strikethrough_thickness * s};
}

std::optional<GlyphBounds> Face::bounds(std::uint32_t glyph, float size) const {
    hb_glyph_extents_t e{};
    if (!hb_font_get_glyph_extents(data->hb(), glyph, &e)) return std::nullopt;
    const float s = size / data->upem();
    // Glyph heights come as negative numbers, running down from the top: at 1000 units per em and
    // size 20, a bearing of 700 and height of -700 give y -14 and height 14.
    return GlyphBounds{static_cast<float>(e.x_bearing) * s, -static_cast<float>(e.y_bearing) * s,
                       static_cast<float>(e.width) * s, -static_cast<float>(e.height) * s};
}

FontInfo Face::info() const {
    FontInfo i;
    i.family = data->family();
    i.style = data->style();
    // A synthetic style is reported as if it were real, whatever the underlying face says.
    i.weight = synthetic_bold ? kWeightBold : data->weight();
    i.italic = synthetic_italic || data->italic();
    i.colour = data->colour();
    i.synthetic_bold = synthetic_bold;
    i.synthetic_italic = synthetic_italic;
    i.registered = registered;
    return i;
}

}  // namespace lorv::text
