#pragma once
// The result of shaping one line: glyphs positioned from the line's start,
// grouped into runs of one face, each glyph pointing back at the byte of the
// text it stands for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lorv_text/font.hpp"

namespace lorv::text {

// One styled stretch of the text handed to shaping: the next `len` bytes in
// `font`. Colours and decorations are the caller's; shaping needs the font.
struct TextRun {
    std::size_t len = 0;
    Font font;
};

struct ShapedGlyph {
    FontId font;
    std::uint32_t glyph = 0;
    // Position of the glyph's origin: x from the line's start, y from the
    // baseline (downwards), in pixels.
    float x = 0;
    float y = 0;
    // Byte offset into the shaped text of the character the glyph stands for
    // (the first one, for a ligature). Always on a character boundary.
    std::size_t index = 0;
    bool colour = false;  // a colour glyph (emoji): drawn from the colour atlas
};

// Consecutive glyphs drawn with one face. `run` is the index of the TextRun
// they came from; [start, end) the bytes they cover.
struct ShapedRun {
    FontId font;
    std::size_t run = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<ShapedGlyph> glyphs;
};

struct ShapedLine {
    float font_size = 0;
    float width = 0;  // advance of the whole line
    // Largest of the runs' own faces; faces taken in for fallback characters
    // do not change them, so that lines of one font share a baseline.
    float ascent = 0;
    float descent = 0;
    std::size_t len = 0;  // bytes of the shaped text
    std::vector<ShapedRun> runs;

    std::size_t glyph_count() const;
    // x of the byte offset `index` (the start of the glyph covering it, the
    // line's width past the end): where a caret before that byte goes.
    float x_for_index(std::size_t index) const;
    // Byte offset of the character boundary closest to x.
    std::size_t index_for_x(float x) const;
};

using ShapedLinePtr = std::shared_ptr<const ShapedLine>;

// One line of wrapped text: bytes [start, end) of the text (a hard break's
// line feed and trailing white space included in `end`, not shaped).
struct WrappedLine {
    std::size_t start = 0;
    std::size_t end = 0;
    ShapedLinePtr shaped;  // indices relative to `start`
};

struct WrappedText {
    std::vector<WrappedLine> lines;
    float width = 0;        // widest line
    float line_height = 0;  // height of one line (the primary face's)
    float height() const { return line_height * static_cast<float>(lines.size()); }
};

enum class Truncate : std::uint8_t { End,
                                     Middle };

inline constexpr std::string_view kEllipsis = "\u2026";

}  // namespace lorv::text
