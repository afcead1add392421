/*
 * Fits the terminal to the element's bounds and paints its grid. The steps must run in order:
 * prepaint measures the cell, resizes the terminal and leaves the result in `layout_`, which paint
 * reads. Paint registers the pointer handlers and hands the window a region callback that can
 * repaint the grid without a whole frame, as long as the recorded inputs still hold. Each grid
 * paint takes a snapshot of the cells, lays marks on a rebuilt one, recolours the cell under a
 * block cursor and then draws layer by layer. Fonts, colours and the snapshot cache live in the
 * view's `paint_state` between paints.
 */
#include "lorv_app/terminal/grid/element.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/terminal/grid/backgrounds.hpp"
#include "lorv_app/terminal/grid/colours.hpp"
#include "lorv_app/diagnostics/fps.hpp"
#include "lorv_app/terminal/grid/glyphs.hpp"
#include "lorv_app/terminal/grid/images.hpp"
#include "lorv_app/terminal/grid/pointer.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_text/text_system.hpp"
#include "lorv_ui/window.hpp"

namespace lorv_app::terminal::grid {

using lorv::ui::App;
using lorv::ui::Bounds;
using lorv::ui::Window;
using view::TerminalView;

namespace {

// Zero, negative, infinite and NaN values all give the fallback.
float positive_or(float v, float fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }

std::uint16_t device_size(float v, float scale) {
    // Clamped before the cast, so the value fits 16 bits and is at least 1: a width of 8.4 at
    // scale 1.5 is 12.6 and becomes 13.
    return std::uint16_t(std::clamp(std::round(v * scale), 1.f, 65535.f));
}

void fill(Window& window, Bounds b, Hsla colour, float border = 0) {
    lorv::ui::Quad q;
    q.bounds = b;
    // A positive border draws an outline only and leaves the inside unpainted.
    if (border > 0) {
        q.border_widths = {border, border, border, border};
        q.border_color = colour;
    } else {
        q.background = lorv::ui::Fill(colour);
    }
    window.paint_quad(q);
}

// Which of the theme's two colours reads better on the cursor colour; the
// contrasts are worked out again only when the colours change.
Hsla block_cursor_text(const ColourContext& cx) {
    struct Last {
        std::optional<std::array<Hsla, 3>> colours;
        Hsla text;
    };
    thread_local Last last;
    const std::array<Hsla, 3> colours{cx.cursor, cx.foreground, cx.background};
    // The optional starts empty, so the first call on a thread always computes.
    if (last.colours != colours) {
        const auto cur = lorv_app::theme::from_hsla(cx.cursor);
        const float on_fg = lorv_app::theme::contrast(lorv_app::theme::from_hsla(cx.foreground), cur);
        const float on_bg = lorv_app::theme::contrast(lorv_app::theme::from_hsla(cx.background), cur);
        // On equal contrast the theme's background colour is taken.
        last.text = on_fg > on_bg ? cx.foreground : cx.background;
        last.colours = colours;
    }
    return last.text;
}

// The block cursor is the cell itself in the cursor colour, its text in
// whichever of the theme's two colours reads better on it.
void recolour_block_cursor(std::vector<RenderCell>& cells, std::size_t columns, const CursorRecord& cursor,
                           const ColourContext& cx) {
    std::size_t col = std::size_t(cursor.column);
    const std::size_t at = std::size_t(cursor.line) * columns;
    // A cursor beyond the copied cells recolours nothing.
    if (at + col >= cells.size()) return;
    // On a spacer the cursor moves to the cell before it, which holds the character. Column 0
    // stays put, since the cell before it belongs to the previous row.
    if (col > 0 && cells[at + col].spacer) --col;
    RenderCell& cell = cells[at + col];
    const Hsla text = block_cursor_text(cx);
    cell.bg = cx.cursor;
    cell.own_bg = true;
    cell.fg = text;
    // An underline with a colour of its own was chosen for the old background, so it follows the
    // text here.
    if (cell.underline_color) cell.underline_color = text;
}

void paint_cursor_shape(Window& window, const GridGeometry& g, const CursorRecord& c, bool focused, bool visible,
                        Hsla colour) {
    const float x = g.x_of(std::size_t(c.column)), y = g.y_of(std::size_t(c.line));
    // Without focus the cursor is a one-pixel outline whatever its style or blink phase. With
    // focus, a block draws nothing here: in its visible phase recolour_block_cursor has already
    // put it into the cells.
    if (!focused) {
        fill(window, {{x, y}, {g.cell_width, g.line_height}}, colour, 1);
    } else if (visible && c.style == kCursorBeam) {
        fill(window, {{x, y}, {std::clamp(g.cell_width * 0.15f, 1.f, 3.f), g.line_height}}, colour);
    } else if (visible && c.style == kCursorUnderline) {
        // A line height of 20 gives 2.4, drawn from 17.6 down to the line's lower edge.
        const float h = std::clamp(g.line_height * 0.12f, 1.f, 3.f);
        fill(window, {{x, y + g.line_height - h}, {g.cell_width, h}}, colour);
    }
}

void paint_composition(Window& window, App& app, const GridGeometry& g, const CursorRecord& c,
                       const std::string& marked, const GridState& state, const ColourContext& cx) {
    auto& ts = app.text_system();
    const auto font = build_font(state.fonts.regular, false, false);
    auto shaped = ts.shape(marked, font, state.font_size);
    const float x = g.x_of(std::size_t(c.ime_column)), y = g.y_of(std::size_t(c.line));
    // Painted first to cover the cells beneath. The width is that of the shaped text, not a whole
    // number of columns.
    fill(window, {{x, y}, {shaped->width, g.line_height}}, cx.background);
    const auto m = ts.metrics(ts.resolve_font(font), state.font_size);
    // Centres ascent plus descent in the line: for a height of 20, ascent 12 and descent 4 the
    // baseline lies 2 + 12 = 14 below the top. Rounding applies to the offset, not to `y`.
    const float baseline = y + std::round((g.line_height - (m.ascent + m.descent)) / 2 + m.ascent);
    window.paint_shaped_line(*shaped, {x, baseline}, cx.foreground, marked);
    lorv::ui::Underline u;
    u.origin = {x, baseline + m.underline_position};
    u.width = shaped->width;
    u.thickness = 1;
    u.color = cx.foreground;
    window.paint_underline(u);
}

// Backgrounds, highlights, glyphs and the underline kinds drawn without the
// font, over one block of rows. Rows `quiet` marks draw nothing in any pass
// and are passed by; each pass still goes over all the others before the
// next pass begins, so the frame's primitives come in the same order.
void paint_cells(Window& window, App& app, const GridGeometry& g, std::span<const RenderCell> cells,
                 const GridSnapshot& snap, const ColourContext& cx, const GridState& state, bool draw_bold,
                 bool with_matches, std::span<const std::uint8_t> quiet = {}) {
    struct Block {
        GridGeometry g;
        std::span<const RenderCell> cells;
    };
    // Kept between calls to reuse its storage. The spans in it point into the caller's cells and
    // mean nothing after the call, hence the clear at the start.
    thread_local std::vector<Block> blocks;
    blocks.clear();
    const std::size_t cols = g.columns;
    // Only complete rows are taken, and the body advances `row` itself. With six rows of which row
    // 2 is quiet, the blocks are rows 0 to 1 and 3 to 5.
    for (std::size_t row = 0; row < g.rows && (row + 1) * cols <= cells.size();) {
        // Rows past the end of `quiet` count as not quiet, so an empty span draws them all.
        if (row < quiet.size() && quiet[row]) {
            ++row;
            continue;
        }
        std::size_t end = row + 1;
        while (end < g.rows && (end + 1) * cols <= cells.size() && !(end < quiet.size() && quiet[end])) ++end;
        GridGeometry part = g;
        part.origin_y = g.y_of(row);
        part.rows = end - row;
        blocks.push_back({part, cells.subspan(row * cols, (end - row) * cols)});
        // A block's rows must fall where the whole grid's do, to the bit
        // (a fractional scroll might round them otherwise): else no row is
        // passed by.
        for (std::size_t k = 0; k < part.rows; ++k)
            if (part.y_of(k) != g.y_of(row + k)) {
                // Replaces the blocks gathered so far as well, because the one block now covers
                // the whole grid; setting `row` to the end then stops the outer loop.
                blocks.assign(1, {g, cells});
                row = g.rows;
                break;
            }
        row = std::max(row, end);
    }
    for (const auto& b : blocks) paint_backgrounds(window, b.g, b.cells);
    // Tints go over all backgrounds and under all glyphs, so neither hides the other's text.
    // Matches come after the selection and the current match last, which leaves it on top where
    // they overlap.
    const auto highlight = [&](Highlight layer, Hsla tint) {
        for (const auto& b : blocks) paint_highlight(window, b.g, b.cells, layer, tint);
    };
    if (snap.any_selected) highlight(Highlight::Selection, cx.selection);
    if (with_matches && snap.any_match) highlight(Highlight::Match, cx.match);
    if (with_matches && snap.current_match_visible) highlight(Highlight::CurrentMatch, cx.current_match);
    for (const auto& b : blocks) paint_glyphs(window, app, b.g, b.cells, state.fonts, state.font_size, draw_bold);
    for (const auto& b : blocks) paint_special_underlines(window, b.g, b.cells, window.scale_factor());
}

// The rows of the grid that draw nothing this frame: quiet as built, and
// neither marked after the copy nor holding the block cursor.
std::span<const std::uint8_t> quiet_rows(const SnapshotCache& cache) {
    thread_local std::vector<std::uint8_t> quiet;
    // Works on a copy, so clearing entries for this frame leaves the cached flags as built. The
    // returned span refers to this thread's buffer and holds until the next call.
    quiet = cache.row_quiet;
    for (std::size_t row = 0; row < quiet.size(); ++row)
        if (row < cache.row_flags.size() && (cache.row_flags[row] & kRowMarked)) quiet[row] = 0;
    // A negative cursor_row means that no block cursor was put into the cells.
    if (cache.cursor_row >= 0 && std::size_t(cache.cursor_row) < quiet.size()) quiet[std::size_t(cache.cursor_row)] = 0;
    return quiet;
}

}  // namespace

lorv::ui::LayoutId TerminalElement::request_layout(Window& window, App&) {
    lorv::ui::LayoutStyle style;
    style.size = {lorv::ui::full(), lorv::ui::full()};
    return window.layout_engine().add_node(style, {});
}

void TerminalElement::prepaint(Bounds bounds, Window& window, App& app) {
    view_.update(app, [&](TerminalView& v, lorv::ui::Context<TerminalView>&) {
        auto& ts = app.text_system();
        const auto& st = v.paint_state;
        const float measured = ts.measure("M", build_font(st.fonts.regular, false, false), st.font_size);
        // The comparison also turns a NaN measurement into 1, which keeps the divisions below
        // defined.
        const float cell_width = measured > 1 ? measured : 1;
        const float lh = std::round(st.font_size * st.line_height_factor);
        const float line_height = lh > 1 ? lh : 1;
        // The scroll bar's strip takes the right edge.
        const float room = bounds.size.width - TerminalView::kScrollbarWidth;
        // An element narrower than the scroll bar has negative room; it is taken as 0, and the
        // terminal still gets one column.
        const std::size_t columns = std::max<std::size_t>(std::size_t(std::max(room, 0.f) / cell_width), 1);
        const std::size_t rows = std::max<std::size_t>(std::size_t(bounds.size.height / line_height), 1);
        // Compared before the resize below, while the terminal's record of its last size can still
        // differ from the new one.
        const bool columns_changed = columns != v.terminal.last_cols;
        if ((columns_changed || rows != v.terminal.last_rows) && v.links) v.links->forget_hover();
        v.cell_width = cell_width;
        v.cell_height = line_height;
        v.origin = bounds.origin;
        const float scale = positive_or(window.scale_factor(), 1);
        // Limited before the cast, since 65536 would otherwise wrap to 0.
        v.terminal.resize(std::uint16_t(std::min<std::size_t>(columns, 65535)),
                          std::uint16_t(std::min<std::size_t>(rows, 65535)), device_size(cell_width, scale),
                          device_size(line_height, scale));
        // The exchange clears the request, so the hold is released once, and only after the
        // terminal has been given its new size.
        if (std::exchange(v.release_size_at_layout, false)) v.terminal.hold_size(false);
        // Runs after the resize, so the search sees the terminal at its new width. A change of
        // rows alone does not refresh the matches.
        if (columns_changed && v.search.is_open()) v.search.refresh_after_output(*v.terminal.term->lock());
        // paint and its region callback use these values and the hitbox, so a size change reaches
        // the screen only through a new prepaint.
        layout_ = {columns, rows, window.insert_hitbox(bounds, false), cell_width, line_height};
    });
}

namespace {

// What the grid's paint depends on besides the terminal's cells. The grid is
// painted again on its own only while these stay as the whole frame left
// them; anything else changes with a whole frame.
struct GridInputs {
    Bounds bounds;
    TermLayout layout;
    // Share of a line height, 0 to 1, by which the rows are shifted down.
    float fraction = 0;
    float dim = 1;
    bool focused = false;
    bool pointing_hand = false;  // a link under the pointer with its modifier held
    bool mouse_mode = false;
    bool operator==(const GridInputs&) const = default;
};

GridInputs inputs_of(TerminalView& v, Window& window, Bounds bounds, const TermLayout& layout) {
    // With `links` present the conditional yields a copy and otherwise an empty optional; the
    // const reference keeps that temporary alive to the end of the function.
    const auto& hover = v.links ? v.links->hover_link() : std::optional<LinkHover>();
    return {bounds,
            layout,
            std::clamp(v.scroll_fraction, 0.f, 1.f),
            std::clamp(v.paint_state.dim, 0.f, 1.f),
            v.focus_handle.is_focused(window),
            hover && hover->modifier,
            v.mouse_mode()};
}

GridGeometry geometry_of(const GridInputs& in) {
    // A fraction of 0.5 with a line height of 20 starts row 0 ten pixels lower; paint_grid fills
    // the gap above it from `row_above`.
    return {in.bounds.origin.x, in.bounds.origin.y + in.fraction * in.layout.line_height,
            in.layout.columns, in.layout.rows,
            in.layout.cell_width, in.layout.line_height};
}

// The grid: cells, pictures, the cursor and the composition, clipped to the
// element. Returns the cursor's cell (where the input method composes).
// The theme read afresh for a whole frame; a repaint of the grid alone keeps
// what the last whole frame read.
const FrameColours& frame_colours(App& app, GridState& st, const std::array<lorv_vt::Rgb, 256>& session,
                                  bool whole_frame) {
    // A whole frame reads everything again. In a repaint of the grid alone, a changed session
    // palette rebuilds only the table and the theme inputs stay.
    if (whole_frame || !st.colours) {
        st.colours = FrameColours{theme_inputs(app), session, colour_table(app, session)};
    } else if (st.colours->session != session) {
        st.colours->session = session;
        st.colours->table = colour_table(app, session);
    }
    return *st.colours;
}

std::optional<Bounds> paint_grid(Window& window, App& app, TerminalView& v, const GridInputs& inputs,
                                 bool whole_frame) {
    const auto started = lorv_app::diagnostics::frame_start();
    GridState& st = v.paint_state;
    const GridGeometry g = geometry_of(inputs);
    const TermLayout& layout = inputs.layout;

    RgbF dim_target;
    const FrameColours& colours = frame_colours(app, st, v.terminal.palette, whole_frame);
    const ColourContext cx = colour_context(colours.theme, inputs.dim, dim_target);
    const ColourTable& table = colours.table;
    const auto* config = app.try_global<lorv_app::config::Config>();
    const bool draw_bold = config ? config->draw_bold_font : true;

    // Holds pointers to `table` and to the local `cx`, so it must not be kept beyond this call.
    SnapshotInputs in{layout.columns, layout.rows, &table, &cx, inputs.dim, dim_target, inputs.fraction};
    const std::optional<LinkHover> no_hover;
    const std::optional<LinkHover>& hover = v.links ? v.links->hover_link() : no_hover;
    SnapshotSource source = SnapshotSource::Rebuilt;
    GridSnapshot snap = take_snapshot(*v.terminal.term, in, st.snapshot, &source);
    // Marks are laid only on rebuilt cells; a snapshot answered otherwise still carries those from
    // an earlier paint. It is stored in `last` after the marks, so that the record includes
    // whatever they changed in it.
    if (source == SnapshotSource::Rebuilt) {
        const bool searching = v.search.is_open();
        lay_marks(snap, st.snapshot, layout.columns, layout.rows,
                  searching ? &v.search.matches() : nullptr, searching ? v.search.current() : std::nullopt, hover);
        st.snapshot.last = snap;
    }
    auto& cells = st.snapshot.cells;

    // The cursor is drawn in one of two ways: a focused block in its visible phase goes into the
    // cells, anything else is left in `shape` for after the glyphs. A focused block in its
    // blinked-off phase also lands there and draws nothing.
    std::optional<CursorRecord> shape;
    if (snap.cursor && !snap.cursor->hidden) {
        if (snap.cursor->style == kCursorBlock && inputs.focused && v.cursor_blink_visible) {
            recolour_block_cursor(cells, layout.columns, *snap.cursor, cx);
            // Must be set before quiet_rows is called, or a row that is otherwise quiet would be
            // passed by and the block cursor with it.
            st.snapshot.cursor_row = snap.cursor->line;
        } else {
            shape = snap.cursor;
        }
    }
    // Worked out for a hidden cursor too, since the input method needs a place to compose even
    // when no cursor is drawn.
    std::optional<Bounds> caret;
    if (snap.cursor)
        caret = Bounds{{g.x_of(std::size_t(snap.cursor->ime_column)), g.y_of(std::size_t(snap.cursor->line))},
                       {g.cell_width, g.line_height}};
    ImageFrame images = collect_images(v.terminal.state->images);

    // Clips the partly visible row above and a long composition to the element. The matching pop
    // is below, so nothing in between may return early.
    window.push_content_mask(inputs.bounds);
    paint_cells(window, app, g, cells, snap, cx, st, draw_bold, true, quiet_rows(st.snapshot));
    paint_images(window, images, g, snap, inputs.dim, dim_target);
    // With a fraction of 0.25 and a line height of 20 the grid starts 5 pixels down and this row
    // 15 pixels above the element, so only its lowest 5 pixels show. Search matches are not
    // highlighted in it.
    if (snap.row_above) {
        GridGeometry above = g;
        above.origin_y -= g.line_height;
        above.rows = 1;
        paint_cells(window, app, above, *snap.row_above, snap, cx, st, draw_bold, false);
    }
    // From here on the order decides what covers what: the composition hides the cursor shape
    // under it, and the bell's tint lies over everything.
    if (shape) paint_cursor_shape(window, g, *shape, inputs.focused, v.cursor_blink_visible, cx.cursor);
    if (snap.cursor && !v.marked_text.empty()) paint_composition(window, app, g, *snap.cursor, v.marked_text, st, cx);
    if (v.bell_flash) fill(window, inputs.bounds, cx.foreground.with_alpha(0.12f));
    window.pop_content_mask();
    lorv_app::diagnostics::frame_end(started);
    return caret;
}

}  // namespace

void TerminalElement::paint(Bounds bounds, Window& window, App& app) {
    std::optional<GridInputs> inputs;
    view_.update(app, [&](TerminalView& v, lorv::ui::Context<TerminalView>& view_cx) {
        // Read before the dim factor is reset to 1 at the end of this callback, so this frame
        // keeps the factor that was set for it.
        inputs = inputs_of(v, window, bounds, layout_);
        GridPointer::register_handlers(window, view_cx.weak_entity(), {geometry_of(*inputs), bounds, layout_.hitbox});
        // A link under the pointer takes precedence over mouse mode; in mouse mode without one, no
        // cursor style is set here.
        if (inputs->pointing_hand)
            window.set_cursor_style(lorv::ui::CursorStyle::PointingHand, layout_.hitbox);
        else if (!inputs->mouse_mode)
            window.set_cursor_style(lorv::ui::CursorStyle::IBeam, layout_.hitbox);
        // The pane's dimming is set again before each whole frame.
        v.paint_state.dim = 1;
    });
    if (!inputs) return;
    // New output repaints the grid alone while nothing else changed.
    // The region's first paint is this whole frame's.
    window.paint_region(view_.id(), [weak = view_.downgrade(), first = *inputs, whole_frame = true](
                                        Window& w, App& a) mutable {
        // Stays false when the view is gone or its inputs have changed, which tells the window
        // that the grid was not painted. The callback holds the view weakly and so does not keep
        // it alive.
        bool painted = false;
        weak.update(a, [&](TerminalView& v, lorv::ui::Context<TerminalView>&) {
            GridInputs now = inputs_of(v, w, first.bounds, first.layout);
            // paint has already reset the view's factor to 1, so a pane dimmed to 0.6 would
            // otherwise always compare as changed.
            now.dim = first.dim;
            if (now != first) return;
            // Without a cursor the input keeps its previous caret.
            if (auto caret = paint_grid(w, a, v, first, whole_frame)) v.input_->caret = *caret;
            // The callback keeps this flag between runs: later repaints reuse the theme colours
            // that the first one read.
            whole_frame = false;
            painted = true;
        });
        return painted;
    });
}

}  // namespace lorv_app::terminal::grid
