#include "lorv_app/terminal/grid/glyphs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "lorv_app/terminal/grid/boxdraw.hpp"

namespace lorv_app::terminal::grid {

namespace base_text = lorv::text;
using lorv::ui::Bounds;

namespace {

// Per-thread caches are emptied whole past this many entries.
constexpr std::size_t kCacheLimit = 32768;

// Ink extents (the right edge of a character's typographic bounds) by face
// and character, for the font size they were measured at.
struct InkExtents {
    float size = -1;
    std::unordered_map<std::uint64_t, std::optional<float>> map;
};
thread_local InkExtents tl_ink;

// `measure` gives the extent of a character not seen yet.
template <typename Measure>
std::optional<float> ink_extent(base_text::FontId font, char32_t c, float size, Measure&& measure) {
    auto& cache = tl_ink;
    if (cache.size != size) {
        cache.size = size;
        cache.map.clear();
    } else if (cache.map.size() > kCacheLimit) {
        cache.map.clear();
    }
    const std::uint64_t key = (std::uint64_t(font.value) << 32) | std::uint64_t(c);
    auto it = cache.map.find(key);
    if (it != cache.map.end()) return it->second;
    const std::optional<float> extent = measure();
    cache.map.emplace(key, extent);
    return extent;
}

std::optional<float> outline_extent(base_text::TextSystem& ts, base_text::FontId font, char32_t c, float size) {
    if (auto b = ts.typographic_bounds(font, c, size)) return b->x + b->width;
    return std::nullopt;
}

// The right edge of the ink of `line` drawn at x, from the tiles the paint
// then draws (placed here at the same position, so rasterised once): a wide
// glyph's own bounds would walk its outline a second time, which for CJK
// text was a fifth of the frame. Whole device pixels; none without ink.
std::optional<float> tile_extent(base_text::TextSystem& ts, const base_text::ShapedLine& line, float x,
                                 float baseline_y, float scale) {
    thread_local std::vector<base_text::GlyphQuad> quads;
    quads.clear();
    ts.place_glyphs(line, x, baseline_y, scale, quads);
    if (quads.empty()) return std::nullopt;
    int right = quads.front().x + quads.front().tile.width;
    for (const auto& q : quads) right = std::max(right, q.x + q.tile.width);
    return float(right) / scale - x;
}

// Scratch reused from frame to frame: no allocation per row. The segments
// of every row, row after row (`rows[r]` is where row r's begin), and the
// wide glyphs' lines shaped ahead.
struct Scratch {
    std::vector<RowSeg> segs;
    std::vector<std::size_t> rows;
    std::string text;
    std::vector<base_text::ShapedLinePtr> wide;
};
thread_local Scratch tl_scratch;

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char b : s) n += (b & 0xC0) != 0x80;
    return n;
}

struct Painter {
    lorv::ui::Window& window;
    base_text::TextSystem& ts;
    const GridGeometry& g;
    const std::array<base_text::Font, 4>& faces;
    float size;
    bool draw_bold;
    float baseline;  // from the row's top
    base_text::FontMetrics metrics;
    float scale;

    const base_text::Font& face(const RenderCell& c) const {
        return faces[std::size_t((c.bold && draw_bold) ? 1 : 0) + std::size_t(c.italic ? 2 : 0)];
    }

    void clip(float x, float y, float w, float h) { window.push_content_mask(Bounds{{x, y}, {w, h}}); }

    // Underline (single, curly, or a hovered link) and strikethrough over
    // `cells` cells from x.
    // On the device-pixel grid, so that one-pixel lines stay crisp.
    float snap(float y) const { return std::round(y * scale) / scale; }

    void decorations(const RenderCell& c, float x, float top, std::size_t cells) {
        const float width = g.cell_width * float(cells);
        const float base = top + baseline;
        // A wave reaches five pixels below its origin: it stays in its row.
        constexpr float kWaveReach = 5;
        const bool single = c.underline == kUnderlineSingle || c.underline == kUnderlineCurly ||
                            (c.underline == kUnderlineNone && c.link_underline);
        if (single) {
            lorv::ui::Underline u;
            u.wavy = c.underline == kUnderlineCurly;
            float y = snap(base + metrics.underline_position);
            if (u.wavy) y = std::min(y, top + g.line_height - kWaveReach);
            u.origin = {x, y};
            u.width = width;
            u.thickness = 1;
            u.color = c.underline_color ? *c.underline_color : c.fg;
            window.paint_underline(u);
        }
        if (c.strikeout) {
            lorv::ui::Underline u;
            u.origin = {x, snap(base + metrics.strikethrough_position)};
            u.width = width;
            u.thickness = 1;
            u.color = c.fg;
            window.paint_underline(u);
        }
    }

    void text_line(const base_text::ShapedLine& line, float x, float top, Hsla colour, std::string_view s) {
        window.paint_shaped_line(line, {x, top + baseline}, colour, std::string(s));
    }

    void run(const RenderCell& first, std::string_view s, std::size_t column, float top) {
        const base_text::TextRun tr{s.size(), face(first)};
        std::size_t offset = 0;
        std::size_t col = column;
        while (offset < s.size()) {
            auto shaped = shape_piece(ts, tr, s, offset, s.size() - offset, size, g.cell_width);
            std::size_t piece = s.size() - offset;
            // A glyph standing for more than one character (a ligature)
            // would pull the glyphs after it off their cells: cut there.
            std::size_t k = 0;
            bool cut = false;
            for (const auto& r : shaped->runs) {
                for (const auto& gl : r.glyphs) {
                    if (gl.index > k) {
                        piece = std::max<std::size_t>(gl.index, 1);
                        cut = true;
                        break;
                    }
                    ++k;
                }
                if (cut) break;
            }
            if (cut) shaped = shape_piece(ts, tr, s, offset, piece, size, g.cell_width);
            const float x = g.x_of(col);
            clip(x, top, g.cell_width * float(piece), g.line_height);
            if (!shaped->runs.empty()) text_line(*shaped, x, top, first.fg, s.substr(offset, piece));
            window.pop_content_mask();
            offset += piece;
            col += piece;
        }
        if (first.underline == kUnderlineSingle || first.underline == kUnderlineCurly || first.strikeout ||
            first.link_underline)
            decorations(first, g.x_of(column), top, s.size());
    }

    bool next_free(std::span<const RenderCell> row, std::size_t after) const {
        if (after >= row.size()) return true;
        const RenderCell& c = row[after];
        return c.is_blank_char() && c.zerowidth.empty() && !c.own_bg && !c.selected && c.underline == kUnderlineNone &&
               !c.strikeout && !c.link_underline;
    }

    void ink(const lorv_app::terminal::grid::Ink& piece, Hsla fg) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, lorv_app::terminal::grid::Rect>) {
                    lorv::ui::Quad q;
                    q.bounds = v.bounds;
                    q.background = lorv::ui::Fill(fg);
                    window.paint_quad(q);
                } else if constexpr (std::is_same_v<V, lorv_app::terminal::grid::Shade>) {
                    lorv::ui::Quad q;
                    q.bounds = v.bounds;
                    q.background = lorv::ui::Fill(fg.opacity(v.factor));
                    window.paint_quad(q);
                } else {
                    lorv::ui::Path p = v;
                    p.color = fg;
                    window.paint_path(std::move(p));
                }
            },
            piece);
    }

    // A single cell whose character the font does not draw: the separator
    // shapes and box-drawing glyphs. False when the font must draw it.
    bool drawn_shape(const RenderCell& c, float x, float top) {
        const Bounds cell{{x, top}, {g.cell_width, g.line_height}};
        if (lorv_app::terminal::grid::is_separator(c.ch)) {
            for (const auto& piece : lorv_app::terminal::grid::separator(c.ch, cell, scale, c.fg.a)) ink(piece, c.fg);
        } else if (auto shapes = lorv_app::terminal::grid::glyph(c.ch, cell, scale)) {
            for (const auto& piece : *shapes) ink(piece, c.fg);
        } else {
            return false;
        }
        decorations(c, x, top, 1);
        return true;
    }

    std::optional<float> fitted_advance(const RowSeg& seg) const {
        if (seg.kind == RowSeg::Kind::Wide) return 2 * g.cell_width;
        if (seg.kind == RowSeg::Kind::Cluster && seg.cells == 2) return g.cell_width * (seg.wide ? 2.f : 1.f);
        return std::nullopt;
    }

    // A wide glyph's line, shaped ahead of the paint, its glyphs named to the
    // text system to be rasterised with the rest of the screen's.
    base_text::ShapedLinePtr shape_ahead(const RenderCell& c, const RowSeg& seg, std::string_view s, float top) {
        const base_text::TextRun tr{s.size(), face(c)};
        auto shaped = shape_piece(ts, tr, s, 0, s.size(), size, fitted_advance(seg));
        ts.queue_glyphs(*shaped, g.x_of(seg.column), top + baseline, scale);
        return shaped;
    }

    // Wide glyphs, clusters and lone cells: fitted into their room. `ahead`
    // is the line shape_ahead made, if it did.
    void fitted(std::span<const RenderCell> row, const RowSeg& seg, std::string_view s, float top,
                base_text::ShapedLinePtr ahead = nullptr) {
        const RenderCell& c = row[seg.column];
        const std::optional<float> forced = fitted_advance(seg);
        const base_text::TextRun tr{s.size(), face(c)};
        auto shaped = ahead ? std::move(ahead) : shape_piece(ts, tr, s, 0, s.size(), size, forced);
        if (shaped->runs.empty() || s.empty()) return;
        const float x = g.x_of(seg.column);
        const base_text::FontId font = shaped->runs.front().font;
        // A wide cell's room is its two cells and some: its extent only says
        // whether the glyph is drawn smaller.
        const std::optional<float> extent =
            seg.kind == RowSeg::Kind::Wide
                ? ink_extent(font, c.ch, size, [&] { return tile_extent(ts, *shaped, x, top + baseline, scale); })
                : ink_extent(font, c.ch, size, [&] { return outline_extent(ts, font, c.ch, size); });
        const bool free = next_free(row, seg.column + seg.cells);
        float room = 0;
        if (seg.cells == 1)
            room = g.cell_width * ((char_count(s) > 1 || !extent || free) ? 2.f : 1.f);
        else
            room = g.cell_width * (float(seg.cells) + (free ? 1.f : 0.25f));
        if (extent && *extent > 0 && *extent > room) {
            const float scale_down = room / *extent;
            if (scale_down < 1) shaped = shape_piece(ts, tr, s, 0, s.size(), size * scale_down, forced);
        }
        clip(x, top, room, g.line_height);
        text_line(*shaped, x, top, c.fg, s);
        window.pop_content_mask();
        decorations(c, x, top, seg.cells);
    }
};

}  // namespace

std::vector<std::string> fallback_chain(std::string_view primary, const std::vector<std::string>& configured) {
    std::vector<std::string> chain = configured;
#if defined(__APPLE__)
    constexpr std::array<std::string_view, 3> kStandIns{"PingFang SC", "Apple Color Emoji", "Hack"};
#else
    // The text system adds this system's own stand-ins after the chain.
    constexpr std::array<std::string_view, 0> kStandIns{};
#endif
    for (std::string_view extra : kStandIns) {
        if (extra == primary || std::find(chain.begin(), chain.end(), extra) != chain.end()) continue;
        chain.emplace_back(extra);
    }
    return chain;
}

base_text::Font build_font(const base_text::Font& base, bool bold, bool italic) {
    base_text::Font f;
    f.family = base.family;
    f.features = base.features.empty() ? base_text::terminal_default_features() : base.features;
    f.fallbacks = base.fallbacks;
    f.weight = bold ? base_text::kWeightBold : base_text::kWeightNormal;
    f.style = italic ? base_text::FontStyle::Italic : base_text::FontStyle::Normal;
    return f;
}

base_text::ShapedLinePtr shape_piece(base_text::TextSystem& ts, const base_text::TextRun& run, std::string_view s,
                                     std::size_t offset, std::size_t length, float size,
                                     std::optional<float> forced_advance) {
    base_text::TextRun piece = run;
    piece.len = length;
    return ts.shape_line(s.substr(offset, length), size, std::span<const base_text::TextRun>(&piece, 1), forced_advance);
}

void paint_glyphs(lorv::ui::Window& window, lorv::ui::App& app, const GridGeometry& g,
                  std::span<const RenderCell> cells, const PaneFonts& fonts, float font_size, bool draw_bold_font) {
    base_text::TextSystem& ts = app.text_system();
    const base_text::Font& bold = fonts.bold ? *fonts.bold : fonts.regular;
    const base_text::Font& italic = fonts.italic ? *fonts.italic : fonts.regular;
    const std::array<base_text::Font, 4> faces{build_font(fonts.regular, false, false), build_font(bold, true, false),
                                               build_font(italic, false, true), build_font(bold, true, true)};
    const base_text::FontMetrics m = ts.metrics(ts.resolve_font(faces[0]), font_size);
    const float baseline = std::round((g.line_height - (m.ascent + m.descent)) / 2 + m.ascent);
    const float scale = std::isfinite(window.scale_factor()) && window.scale_factor() > 0 ? window.scale_factor() : 1.f;
    Painter p{window, ts, g, faces, font_size, draw_bold_font, baseline, m, scale};

    auto& scratch = tl_scratch;
    const std::size_t cols = g.columns;
    const std::size_t rows = std::min(g.rows, cols > 0 ? cells.size() / cols : 0);
    scratch.segs.clear();
    scratch.rows.clear();
    scratch.text.clear();
    scratch.wide.clear();
    for (std::size_t row = 0; row < rows; ++row) {
        scratch.rows.push_back(scratch.segs.size());
        segment_row(cells.subspan(row * cols, cols), scratch.segs, scratch.text);
    }
    scratch.rows.push_back(scratch.segs.size());
    // A screen of wide glyphs (a page of ideographs) may be hundreds new to
    // the atlas: they are rasterised together before the rows are painted.
    scratch.wide.resize(scratch.segs.size());
    for (std::size_t row = 0; row < rows; ++row)
        for (std::size_t i = scratch.rows[row]; i < scratch.rows[row + 1]; ++i) {
            const RowSeg& seg = scratch.segs[i];
            if (seg.kind != RowSeg::Kind::Wide) continue;
            const std::string_view s(scratch.text.data() + seg.offset, seg.length);
            scratch.wide[i] = p.shape_ahead(cells[row * cols + seg.column], seg, s, g.y_of(row));
        }
    ts.rasterize_queued();

    for (std::size_t row = 0; row < rows; ++row) {
        const auto r = cells.subspan(row * cols, cols);
        const float top = g.y_of(row);
        for (std::size_t i = scratch.rows[row]; i < scratch.rows[row + 1]; ++i) {
            const RowSeg& seg = scratch.segs[i];
            const std::string_view s(scratch.text.data() + seg.offset, seg.length);
            switch (seg.kind) {
                case RowSeg::Kind::Run: p.run(r[seg.column], s, seg.column, top); break;
                case RowSeg::Kind::Cell:
                    if (!p.drawn_shape(r[seg.column], g.x_of(seg.column), top)) p.fitted(r, seg, s, top);
                    break;
                case RowSeg::Kind::Wide: p.fitted(r, seg, s, top, std::move(scratch.wide[i])); break;
                case RowSeg::Kind::Cluster: p.fitted(r, seg, s, top); break;
            }
        }
    }
}

}  // namespace lorv_app::terminal::grid
