#pragma once
// The glyph pass: the foreground of a grid snapshot as shaped text and
// procedurally drawn glyphs. Each row is cut into segments (runs of plain
// ASCII shaped together, wide glyphs, single cells, clusters); every glyph
// is pinned to its cell (forced advance, ligatures split where they would
// drift, clipping), and a glyph wider than its room is shrunk to fit.
// Box-drawing, block and separator characters bypass the font.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/terminal/grid/render_cell.hpp"
#include "lorv_text/text_system.hpp"
#include "lorv_ui/window.hpp"

namespace lorv_app::terminal::grid {

// The pane's fonts: the regular one and the optional bold and italic
// families, sharing one fallback list and one feature list.
struct PaneFonts {
    lorv::text::Font regular;
    std::optional<lorv::text::Font> bold;
    std::optional<lorv::text::Font> italic;
};

// The configured fallback families, then (where the platform has its own)
// the CJK, emoji and monospace stand-ins, each unless it is the primary
// family or already listed.
std::vector<std::string> fallback_chain(std::string_view primary, const std::vector<std::string>& configured);

// A face of the pane: `base`'s family, features and fallbacks at the weight
// and style asked for. Without configured features, contextual alternates
// and ligatures are off so that every character keeps its cell.
lorv::text::Font build_font(const lorv::text::Font& base, bool bold, bool italic);

struct RowSeg {
    enum class Kind : std::uint8_t { Run,
                                     Wide,
                                     Cell,
                                     Cluster };
    Kind kind = Kind::Run;
    std::size_t column = 0;
    std::size_t cells = 1;
    bool wide = false;
    // Bytes of the row's segment text.
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Cuts one row into segments; their text is appended to `text`.
void segment_row(std::span<const RenderCell> row, std::vector<RowSeg>& out, std::string& text);

// The text of bytes [offset, offset + length) shaped as one line in `run`'s font.
lorv::text::ShapedLinePtr shape_piece(lorv::text::TextSystem& ts, const lorv::text::TextRun& run,
                                      std::string_view text, std::size_t offset, std::size_t length, float size,
                                      std::optional<float> forced_advance);

void paint_glyphs(lorv::ui::Window& window, lorv::ui::App& app, const GridGeometry& g,
                  std::span<const RenderCell> cells, const PaneFonts& fonts, float font_size, bool draw_bold_font);

}  // namespace lorv_app::terminal::grid
