#include "lorv_text/text_system.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <unordered_set>

#include "lorv_text/font_db.hpp"
#include "lorv_text/font_resolver.hpp"
#include "lorv_text/glyph_atlas.hpp"
#include "lorv_text/layout.hpp"
#include "lorv_text/line_cache.hpp"
#include "lorv_text/raster_crew.hpp"
#include "lorv_text/rasterizer.hpp"
#include "lorv_text/shaper.hpp"

namespace lorv::text {

namespace {

// Enough for every line of a few full-screen terminals and the labels of the
// chrome, with their elision probes.
constexpr std::size_t kDefaultLineCacheEntries = 16384;
// Wrapped texts kept: every label of a few pages; all are dropped at once
// when it is full.
constexpr std::size_t kWrapEntries = 2048;

// Fewer glyphs missing than this are rasterised by the caller alone: waking
// the helpers costs about as much as a few outlines.
constexpr std::size_t kCrewFrom = 8;

bool valid_size(float size) { return size > 0 && std::isfinite(size); }

// Where a glyph of a line goes: the whole device pixel of its origin and its
// subpixel variant (colour bitmaps have none), and its baseline's pixel row.
struct Placement {
    int x = 0;
    int y = 0;
    std::uint8_t variant = 0;
};

Placement place(const ShapedGlyph& g, float x, float baseline_y, float scale) {
    Placement p;
    const float dx = (x + g.x) * scale;
    if (g.colour) {
        p.x = static_cast<int>(std::lround(dx));
    } else {
        const float whole = std::floor(dx);
        int variant = static_cast<int>((dx - whole) * kSubpixelVariants + 0.5f);
        p.x = static_cast<int>(whole);
        if (variant == kSubpixelVariants) variant = 0, ++p.x;
        p.variant = static_cast<std::uint8_t>(variant);
    }
    p.y = static_cast<int>(std::lround((baseline_y + g.y) * scale));
    return p;
}

}  // namespace

struct TextSystem::Impl {
    FontDatabase db;
    FontResolver fonts{db};
    Shaper shaper{db, fonts};
    LineCache lines{kDefaultLineCacheEntries};
    GlyphAtlas atlas;
    std::vector<RunSpec> specs;  // scratch of shape_line
    // Texts wrapped lately, by text, font, size and width: a page of labels
    // laid out again on every frame (the settings under a search) wraps the
    // same texts to the same widths.
    struct WrapKey {
        std::string text;
        std::uint32_t font = 0;
        float size = 0;
        float width = 0;
        bool operator<(const WrapKey& o) const {
            return std::tie(text, font, size, width) < std::tie(o.text, o.font, o.size, o.width);
        }
    };
    std::map<WrapKey, WrappedText> wrapped;

    // A new family may take over a name: fonts are resolved again, and lines
    // shaped with the old faces are dropped (their keys name resolved fonts).
    Result<std::vector<std::string>> registered(Result<std::vector<std::string>> r) {
        if (r) forget_resolved();
        return r;
    }
    void forget_resolved() {
        fonts.clear();
        lines.clear();
        wrapped.clear();
        ascii_cells.clear();
    }

    bool known(FontId id) const { return id.value < db.face_count(); }

    ShapedLinePtr shape(std::string_view text, float size, std::span<const RunSpec> runs,
                        std::optional<float> forced) {
        if (!valid_size(size)) size = 1;
        const auto key = lines.key(text, size, runs, forced);
        if (const auto* hit = lines.find(key)) return hit->line;
        if (cells_of_one_face(text, runs, forced)) {
            // The key lives in the cache's scratch, which the characters'
            // own look-ups reuse.
            std::string kept(key);
            if (auto line = from_characters(text, size, runs.front(), *forced)) {
                lines.insert(kept, line);
                return line;
            }
            return shape_new(lines.key(text, size, runs, forced), text, size, runs, forced);
        }
        return shape_new(key, text, size, runs, forced);
    }

    // Whether a line can be put together from its characters shaped one by
    // one: printable ASCII in one run, each character in a cell of its own
    // (a forced advance) of a face whose ligatures and contextual
    // alternates are off, so that no character's glyph depends on its
    // neighbours. A terminal row being typed into is such a line, new at
    // every key; its characters are shaped once.
    bool cells_of_one_face(std::string_view text, std::span<const RunSpec> runs, std::optional<float> forced) {
        if (!forced || text.size() < 2 || runs.size() != 1 || runs.front().len < text.size()) return false;
        for (unsigned char c : text)
            if (c < 0x20 || c > 0x7e) return false;
        return fonts.get(runs.front().font).font.features == terminal_default_features();
    }

    // The glyph each printable ASCII character makes alone, for one font,
    // size and advance; the last few kept.
    struct AsciiCells {
        std::uint32_t font = 0;
        float size = 0;
        float forced = 0;
        float ascent = 0, descent = 0;
        // Shaped alone: 0 not yet, 1 one glyph, 2 anything else.
        std::array<std::uint8_t, 95> state{};
        std::array<ShapedGlyph, 95> glyphs{};
    };
    std::vector<AsciiCells> ascii_cells;

    AsciiCells& cells_for(const RunSpec& run, float size, float forced) {
        for (auto& c : ascii_cells)
            if (c.font == run.font && c.size == size && c.forced == forced) return c;
        if (ascii_cells.size() >= 8) ascii_cells.erase(ascii_cells.begin());
        ascii_cells.push_back(AsciiCells{run.font, size, forced});
        return ascii_cells.back();
    }

    // The line of `text` from the glyphs of its characters shaped alone;
    // none when a character does not make exactly one glyph.
    ShapedLinePtr from_characters(std::string_view text, float size, const RunSpec& run, float forced) {
        ShapedLine line;
        line.font_size = size;
        line.len = text.size();
        line.width = forced * static_cast<float>(text.size());
        // The table stays where it is while this line is made: shaping a
        // character below adds no table.
        AsciiCells& cells = cells_for(run, size, forced);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::size_t at = static_cast<unsigned char>(text[i]) - 0x20;
            if (cells.state[at] == 0) {
                const RunSpec one{1, run.font};
                const ShapedLinePtr c = shape(text.substr(i, 1), size, std::span(&one, 1), forced);
                const bool single = c->runs.size() == 1 && c->runs.front().glyphs.size() == 1;
                cells.state[at] = single ? 1 : 2;
                if (single) cells.glyphs[at] = c->runs.front().glyphs.front();
                cells.ascent = c->ascent;
                cells.descent = c->descent;
            }
            if (cells.state[at] != 1) return nullptr;
            line.ascent = cells.ascent;
            line.descent = cells.descent;
            ShapedGlyph g = cells.glyphs[at];
            g.x = forced * static_cast<float>(i);
            g.index = i;
            if (line.runs.empty() || line.runs.back().font != g.font) {
                ShapedRun r;
                r.font = g.font;
                r.start = i;
                line.runs.push_back(std::move(r));
            }
            line.runs.back().end = i + 1;
            line.runs.back().glyphs.push_back(g);
        }
        return std::make_shared<const ShapedLine>(std::move(line));
    }

    // Shapes a line the cache does not hold and keeps it under `key`.
    ShapedLinePtr shape_new(std::string_view key, std::string_view text, float size, std::span<const RunSpec> runs,
                            std::optional<float> forced) {
        auto line = std::make_shared<const ShapedLine>(shaper.shape(text, size, runs, forced));
        lines.insert(key, line);
        return line;
    }

    std::optional<AtlasTile> tile(FontId font, std::uint32_t strike, std::uint32_t glyph, float size,
                                  std::uint8_t subpixel_x) {
        if (const auto* cached = atlas.find(strike, glyph, subpixel_x)) return *cached;
        if (!known(font)) return std::nullopt;
        const auto bitmap = rasterize(db.face(font), glyph, size, subpixel_x);
        return atlas.insert(strike, glyph, subpixel_x, bitmap ? &*bitmap : nullptr);
    }

    // Glyphs named ahead of a frame that the atlas lacks, each once, in the
    // order named. Once there are enough to share, each is handed to the
    // crew as it is named, so that the helpers rasterise the first while the
    // frame still shapes the rest; queued[0, sent) are the crew's.
    struct Queued {
        FontId font;
        std::uint32_t strike = 0;
        std::uint32_t glyph = 0;
        float size = 0;
        std::uint8_t variant = 0;
    };
    std::vector<Queued> queued;
    std::unordered_set<std::uint64_t> named;  // the atlas keys of `queued`
    std::size_t sent = 0;
    RasterCrew crew{RasterCrew::default_helpers()};
    std::vector<std::optional<GlyphBitmap>> made;  // scratch of rasterize_queued

    void queue(FontId font, std::uint32_t strike, std::uint32_t glyph, float size, std::uint8_t variant) {
        if (!named.insert(GlyphAtlas::key(strike, glyph, variant)).second) return;
        queued.push_back(Queued{font, strike, glyph, size, variant});
        if (!crew.is_open()) {
            if (queued.size() < kCrewFrom) return;
            crew.open();
        }
        while (sent < queued.size()) {
            const Queued& q = queued[sent];
            if (!crew.add(RasterJob{db.face(q.font), q.glyph, q.size, q.variant})) break;
            ++sent;
        }
    }

    void rasterize_queued() {
        crew.close(made);
        for (std::size_t i = 0; i < made.size(); ++i)
            atlas.insert(queued[i].strike, queued[i].glyph, queued[i].variant, made[i] ? &*made[i] : nullptr);
        made.clear();
        // Too few to share, or more than one batch holds: the caller's own.
        for (std::size_t i = sent; i < queued.size(); ++i) {
            const Queued& q = queued[i];
            tile(q.font, q.strike, q.glyph, q.size, q.variant);
        }
        queued.clear();
        named.clear();
        sent = 0;
    }

    ShapedLinePtr shape_one(std::string_view text, const Font& font, float size, std::optional<float> forced) {
        const RunSpec run{text.size(), fonts.intern(font)};
        return shape(text, size, std::span(&run, 1), forced);
    }
};

TextSystem::TextSystem() : impl_(std::make_unique<Impl>()) {}
TextSystem::~TextSystem() = default;

Result<std::vector<std::string>> TextSystem::register_font(std::span<const std::uint8_t> data) {
    return impl_->registered(impl_->db.add(data, true));
}

Result<std::vector<std::string>> TextSystem::register_static_font(std::span<const std::uint8_t> data) {
    return impl_->registered(impl_->db.add(data, false));
}

void TextSystem::register_static_font_deferred(std::string_view family, std::span<const std::uint8_t> data) {
    impl_->db.add_deferred(family, data);
    impl_->forget_resolved();
}

std::vector<std::string> TextSystem::all_font_families() { return impl_->db.families(); }
std::vector<std::string> TextSystem::monospace_families() { return impl_->db.monospace_families(); }

FontId TextSystem::resolve_font(const Font& font) { return impl_->fonts.get(impl_->fonts.intern(font)).primary; }

FontId TextSystem::resolve_char(const Font& font, char32_t c) {
    auto& f = impl_->fonts.get(impl_->fonts.intern(font));
    return impl_->known(f.primary) ? impl_->fonts.face_for_char(f, c) : f.primary;
}

FontInfo TextSystem::font_info(FontId id) const {
    return impl_->known(id) ? impl_->db.face(id).info() : FontInfo{};
}

FontMetrics TextSystem::metrics(FontId id, float size) {
    if (!impl_->known(id) || !valid_size(size)) return FontMetrics{};
    return impl_->db.face(id).metrics(size);
}

Result<GlyphBounds> TextSystem::typographic_bounds(FontId id, char32_t c, float size) {
    if (!impl_->known(id)) return fail(ErrorKind::NotFound, "unknown font id " + std::to_string(id.value));
    if (!valid_size(size)) return fail(ErrorKind::InvalidInput, "font size must be positive");
    const Face& face = impl_->db.face(id);
    const auto glyph = face.data->glyph(c);
    if (!glyph) return fail(ErrorKind::NotFound, face.data->family() + " has no glyph for the character");
    auto b = face.bounds(*glyph, size);
    if (!b) return fail(ErrorKind::NotFound, face.data->family() + " has no bounds for the glyph");
    return *b;
}

ShapedLinePtr TextSystem::shape_line(std::string_view text, float size, std::span<const TextRun> runs,
                                     std::optional<float> forced_advance) {
    auto& specs = impl_->specs;
    specs.clear();
    for (const auto& r : runs) specs.push_back(RunSpec{r.len, impl_->fonts.intern(r.font)});
    return impl_->shape(text, size, specs, forced_advance);
}

ShapedLinePtr TextSystem::shape(std::string_view text, const Font& font, float size,
                                std::optional<float> forced_advance) {
    return impl_->shape_one(text, font, size, forced_advance);
}

float TextSystem::measure(std::string_view text, const Font& font, float size) {
    // The width straight from the cache: no shared line handed out.
    const RunSpec run{text.size(), impl_->fonts.intern(font)};
    if (!valid_size(size)) size = 1;
    const std::span runs(&run, 1);
    const auto key = impl_->lines.key(text, size, runs, std::nullopt);
    if (const auto* hit = impl_->lines.find(key)) return hit->width;
    return impl_->shape_new(key, text, size, runs, std::nullopt)->width;
}

WrappedText TextSystem::wrap(std::string_view text, const Font& font, float size, float wrap_width) {
    const bool keyed = !std::isnan(size) && !std::isnan(wrap_width);
    Impl::WrapKey key;
    if (keyed) {
        key = {std::string(text), impl_->fonts.intern(font), size, wrap_width};
        if (auto it = impl_->wrapped.find(key); it != impl_->wrapped.end()) return it->second;
    }
    const auto id = resolve_font(font);
    const float line_height = metrics(id, size).line_height();
    WrappedText out = wrap_lines(text, wrap_width, line_height,
                                 [&](std::string_view s) { return impl_->shape_one(s, font, size, std::nullopt); });
    if (keyed) {
        if (impl_->wrapped.size() >= kWrapEntries) impl_->wrapped.clear();
        impl_->wrapped.emplace(std::move(key), out);
    }
    return out;
}

std::string TextSystem::truncate(std::string_view text, const Font& font, float size, float max_width,
                                 Truncate where) {
    return truncate_text(text, max_width, where, [&](std::string_view s) { return measure(s, font, size); });
}

LineCacheStats TextSystem::line_cache_stats() const {
    const auto& c = impl_->lines;
    return LineCacheStats{c.hits(), c.misses(), c.size(), c.capacity()};
}

void TextSystem::set_line_cache_capacity(std::size_t entries) { impl_->lines.set_capacity(entries); }

std::optional<AtlasTile> TextSystem::glyph_tile(const GlyphKey& key) {
    return impl_->tile(key.font, impl_->atlas.strike(key.font, key.size), key.glyph, key.size, key.subpixel_x);
}

void TextSystem::place_glyphs(const ShapedLine& line, float x, float baseline_y, float scale,
                              std::vector<GlyphQuad>& out) {
    if (!valid_size(scale)) scale = 1;
    const float size = line.font_size * scale;
    for (std::size_t r = 0; r < line.runs.size(); ++r) {
        const auto& run = line.runs[r];
        const std::uint32_t strike = impl_->atlas.strike(run.font, size);
        for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
            const auto& g = run.glyphs[k];
            const Placement p = place(g, x, baseline_y, scale);
            const auto tile = impl_->tile(g.font, strike, g.glyph, size, p.variant);
            if (!tile) continue;
            out.push_back(GlyphQuad{*tile, p.x + tile->left, p.y - tile->top, static_cast<std::uint32_t>(r),
                                    static_cast<std::uint32_t>(k)});
        }
    }
}

void TextSystem::queue_glyphs(const ShapedLine& line, float x, float baseline_y, float scale) {
    if (!valid_size(scale)) scale = 1;
    const float size = line.font_size * scale;
    for (const auto& run : line.runs) {
        const std::uint32_t strike = impl_->atlas.strike(run.font, size);
        for (const auto& g : run.glyphs) {
            const std::uint8_t variant = place(g, x, baseline_y, scale).variant;
            if (!impl_->known(g.font) || impl_->atlas.find(strike, g.glyph, variant)) continue;
            impl_->queue(g.font, strike, g.glyph, size, variant);
        }
    }
}

void TextSystem::rasterize_queued() { impl_->rasterize_queued(); }

const AtlasView& TextSystem::atlas() const { return impl_->atlas; }

void TextSystem::begin_frame() { impl_->atlas.begin_frame(); }

void TextSystem::keep_texture(std::uint32_t texture) { impl_->atlas.keep_texture(texture); }

}  // namespace lorv::text
