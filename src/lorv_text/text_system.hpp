#pragma once
// The text system of the interface: fonts (registered from memory and
// installed), shaping of styled lines, measuring, wrapping, truncation, and
// the glyph atlas the backends draw from.
//
// One instance serves every window and lives on the interface thread; it is
// not thread-safe. Shaped lines and rasterised glyphs are cached across
// frames: work is done only for lines and glyphs not seen before.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_text/atlas.hpp"
#include "lorv_text/error.hpp"
#include "lorv_text/font.hpp"
#include "lorv_text/shaped_line.hpp"

namespace lorv::text {

struct LineCacheStats {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::size_t entries = 0;
    std::size_t capacity = 0;
};

class TextSystem {
public:
    TextSystem();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // --- fonts ---------------------------------------------------------

    // Registers a font file's bytes (TrueType, OpenType, or a collection:
    // every face in it). The bytes are copied. Returns the family names
    // registered. Registered families win over installed ones of that name.
    Result<std::vector<std::string>> register_font(std::span<const std::uint8_t> data);
    // Same without the copy: the bytes must outlive the text system (data
    // compiled into the program).
    Result<std::vector<std::string>> register_static_font(std::span<const std::uint8_t> data);
    // A font compiled into the program, read only once its family is used
    // (or a character is searched for among the registered fonts), so the
    // pages of fonts a user never picks stay out of memory.
    void register_static_font_deferred(std::string_view family, std::span<const std::uint8_t> data);

    // Every family known: installed ones and registered ones, sorted, each
    // once.
    std::vector<std::string> all_font_families();
    // The families fit for terminal text (see FontDatabase).
    std::vector<std::string> monospace_families();

    // The face that draws the font's family at its weight and style (an
    // installed default when the family is unknown). Never fails.
    FontId resolve_font(const Font& font);
    // The face that draws `c` for `font`: the primary face when it has the
    // character, else the first of the font's fallbacks, the role families
    // (CJK, colour emoji, monospace) and any installed font that has it.
    FontId resolve_char(const Font& font, char32_t c);
    FontInfo font_info(FontId id) const;
    FontMetrics metrics(FontId id, float size);
    // Typographic bounds of the glyph the face maps `c` to; an error when the
    // face has no glyph for it.
    Result<GlyphBounds> typographic_bounds(FontId id, char32_t c, float size);

    // --- shaping -------------------------------------------------------

    // Shapes `text` as one line of styled runs at `size` pixels. Runs cover
    // the text from its start, in order; bytes past the last run take the
    // last run's font, and with no run at all the line is empty (no runs, no
    // width). With a forced advance, glyph n
    // is placed at n × forced_advance from the line's start. Cached by text,
    // runs' fonts and lengths, size and forced advance.
    ShapedLinePtr shape_line(std::string_view text, float size, std::span<const TextRun> runs,
                             std::optional<float> forced_advance = std::nullopt);
    // One run of one font over the whole text.
    ShapedLinePtr shape(std::string_view text, const Font& font, float size,
                        std::optional<float> forced_advance = std::nullopt);
    // Width of the text shaped as one line in one run (cached).
    float measure(std::string_view text, const Font& font, float size);

    // Lays the text out in lines no wider than `wrap_width`: breaks at line
    // break opportunities (Unicode line breaking), inside a word only when
    // the word alone does not fit (at grapheme cluster boundaries), and at
    // every line feed.
    WrappedText wrap(std::string_view text, const Font& font, float size, float wrap_width);

    // The text when it fits `max_width`; otherwise whole grapheme clusters
    // and an ellipsis ("…") that fit: at the end (a head and the ellipsis) or
    // in the middle (head, ellipsis, tail, the head getting the odd cluster).
    // The bare ellipsis when not even one cluster fits beside it.
    std::string truncate(std::string_view text, const Font& font, float size, float max_width,
                         Truncate where = Truncate::End);

    LineCacheStats line_cache_stats() const;
    // Entries kept; the least recently used go first when it is exceeded.
    void set_line_cache_capacity(std::size_t entries);

    // --- glyph atlas ---------------------------------------------------

    // The tile of a rasterised glyph, rasterising it on first use; nothing
    // for a glyph without ink (a space) or one that cannot be rasterised.
    std::optional<AtlasTile> glyph_tile(const GlyphKey& key);
    // Tiles and device-pixel positions of every glyph of a shaped line
    // whose origin (line start, baseline) is at (x, baseline_y) in logical
    // pixels, at `scale` device pixels per logical pixel. Appends to `out`.
    void place_glyphs(const ShapedLine& line, float x, float baseline_y, float scale,
                      std::vector<GlyphQuad>& out);
    // Rasterising ahead: a frame about to place many glyphs new to the atlas
    // (a screen of ideographs) names each line as place_glyphs will place
    // it, then has the missing glyphs rasterised on several threads (the
    // helpers start on the first while the rest are still being named);
    // place_glyphs then finds them all in the atlas. The bitmaps are those
    // place_glyphs would have made itself.
    void queue_glyphs(const ShapedLine& line, float x, float baseline_y, float scale);
    void rasterize_queued();
    const AtlasView& atlas() const;
    // Marks the start of a frame: atlas textures not used since the previous
    // frame may be recycled when the atlas is full.
    void begin_frame();
    // A texture that primitives kept from an earlier frame draw from is
    // used by this frame too: it is not recycled under them.
    void keep_texture(std::uint32_t texture);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lorv::text
