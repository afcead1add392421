#pragma once
// Font values: what the interface asks for (`Font`), the concrete face the
// text system resolved it to (`FontId`), and a face's metrics at a size.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lorv::text {

// One OpenType feature setting: a four-letter tag ("liga") and its value
// (0 off, 1 on, or an alternate index).
struct FontFeature {
    std::array<char, 4> tag{' ', ' ', ' ', ' '};
    std::uint32_t value = 1;

    FontFeature() = default;
    // `tag` is padded with spaces or cut to four characters.
    FontFeature(std::string_view tag_text, std::uint32_t v);
    std::string_view tag_view() const { return {tag.data(), tag.size()}; }
    bool operator==(const FontFeature&) const = default;
};

using FontFeatures = std::vector<FontFeature>;
// Ordered family names consulted, in order, for characters the primary
// family lacks. Shared by the fonts of one view.
using FontFallbacks = std::shared_ptr<const std::vector<std::string>>;

enum class FontStyle : std::uint8_t { Normal,
                                      Italic };

inline constexpr float kWeightNormal = 400.0f;
inline constexpr float kWeightMedium = 500.0f;
inline constexpr float kWeightSemibold = 600.0f;
inline constexpr float kWeightBold = 700.0f;

// A font as the interface describes it. Two fonts are equal when every field
// is, fallback lists compared by content.
struct Font {
    std::string family;
    FontFeatures features;
    FontFallbacks fallbacks;
    float weight = kWeightNormal;
    FontStyle style = FontStyle::Normal;

    bool operator==(const Font& o) const;
    std::size_t hash() const;
};

// The features a terminal face carries when none are configured: contextual
// alternates and ligatures off, so that every character keeps its own cell.
FontFeatures terminal_default_features();

// Families standing in for the roles the fallback chain names: CJK text,
// colour emoji and a monospace face that covers what the terminal font lacks.
// The text system also consults these, in this order, after a font's own
// fallback list.
inline constexpr std::string_view kCjkFamily = "Noto Sans CJK SC";
inline constexpr std::string_view kEmojiFamily = "Noto Color Emoji";
inline constexpr std::string_view kMonospaceFallbackFamily = "DejaVu Sans Mono";

// A concrete face (a font file or registered font, at one weight and style,
// possibly emboldened or slanted by the rasteriser). Stable for the life of
// the text system.
struct FontId {
    std::uint32_t value = 0;
    auto operator<=>(const FontId&) const = default;
};

// Vertical metrics of a face at a size, in pixels. Ascent and descent are
// positive distances from the baseline; positions are measured downwards
// from the baseline (an underline sits below it: a positive position).
struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float line_gap = 0;
    float underline_position = 0;
    float underline_thickness = 1;
    float strikethrough_position = 0;  // negative: above the baseline
    float strikethrough_thickness = 1;
    float line_height() const { return ascent + descent + line_gap; }
};

// What the text system knows of a resolved face.
struct FontInfo {
    std::string family;
    std::string style;  // "Bold Italic", "Regular", ...
    float weight = kWeightNormal;
    bool italic = false;
    bool colour = false;  // a colour (bitmap emoji) font
    bool synthetic_bold = false;
    bool synthetic_italic = false;
    bool registered = false;  // from memory rather than an installed file
};

// Typographic bounds of a glyph at a size, in pixels, relative to its origin
// on the baseline, y downwards: `x` is the left bearing, `y` the top (negative
// above the baseline).
struct GlyphBounds {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

}  // namespace lorv::text

template <>
struct std::hash<lorv::text::Font> {
    std::size_t operator()(const lorv::text::Font& f) const { return f.hash(); }
};
