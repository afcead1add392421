/*
 * Turns window mouse events into work on a TerminalView: opening links, sending mouse reports,
 * pasting, editing the selection and scrolling during a drag. Each listener acts in the bubble
 * phase, enters the view through its weak entity and builds a short-lived Handlers around its own
 * copy of the grid, so state that must outlast an event (dragging, drag_side, last_reported_cell)
 * lives on the view. Positions become clamped cells through pointer_cell, while drag_overshoot
 * works from the raw y. A press that starts a selection sets dragging, moves with the button held
 * extend it, and a release that is not reported ends it.
 */
#include "lorv_app/terminal/grid/pointer.hpp"

#include <algorithm>
#include <cmath>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/terminal/view/mouse_report.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/terminal/view/view_links.hpp"
#include "lorv_app/terminal/text/smart_select.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::terminal::grid {

using lorv::ui::App;
using lorv::ui::Context;
using lorv::ui::DispatchPhase;
using lorv::ui::MouseButton;
using lorv::ui::MouseDownEvent;
using lorv::ui::MouseMoveEvent;
using lorv::ui::MouseUpEvent;
using lorv::ui::Window;
using view::link_modifier;
using view::TerminalView;

namespace {

using Cell = std::pair<std::uint32_t, std::uint32_t>;

// Report codes of the three buttons; navigation buttons are never reported.
std::optional<std::uint8_t> report_code(MouseButton b) {
    switch (b) {
        case MouseButton::Left: return view::kButtonLeft;
        case MouseButton::Middle: return view::kButtonMiddle;
        case MouseButton::Right: return view::kButtonRight;
        default: return std::nullopt;
    }
}

// May be null, and callers then use defaults: smart selection on, the default word separators, no
// focus following and no copy on select.
const lorv_core::config::Config* config_of(App& app) { return app.try_global<lorv_app::config::Config>(); }

lorv_app::terminal::text::ViewCell view_cell(PointerCell c) { return {int(c.column), int(c.row)}; }

// Lasting empty values for show_link_address, whose references need something to bind to when no
// link is hovered.
const std::optional<lorv_app::terminal::text::HoverLink> kNoHover;
const std::optional<std::string> kNoAddress;
// Addresses longer than a tooltip can carry (a data: address holds a whole
// file) are cut, with an ellipsis.
constexpr std::size_t kShownAddressBytes = 300;

std::string shown_address(const std::string& address) {
    if (address.size() <= kShownAddressBytes) return lorv_core::base::text::lossy(address);
    // Steps back over UTF-8 continuation bytes so that no character is split. With a three-byte
    // character at bytes 299 to 301, byte 300 is a continuation byte, so the cut moves to 299 and
    // the whole character is left out.
    std::size_t cut = kShownAddressBytes;
    while (cut > 0 && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80) --cut;
    return lorv_core::base::text::lossy(std::string_view(address).substr(0, cut)) + "\u2026";
}

}  // namespace

PointerCell pointer_cell(const GridGeometry& g, lorv::ui::Point position) {
    // Without this check, columns - 1 or rows - 1 would wrap around to a huge unsigned limit.
    if (g.columns == 0 || g.rows == 0) return {};
    // Positions left of the grid count as x = 0, and the minimum width prevents a division by
    // zero. With origin_x 10 and cell_width 8, a pointer at 31 gives 2.625: column 2, right half.
    const float x = std::max(position.x - g.origin_x, 0.f) / std::max(g.cell_width, 1e-3f);
    const float y = std::max(position.y - g.origin_y, 0.f) / std::max(g.line_height, 1e-3f);
    PointerCell c;
    // The limit is applied before the conversion, since a float too large for the integer type
    // must not be converted.
    c.column = std::uint32_t(std::min<double>(std::floor(x), double(g.columns - 1)));
    c.row = std::uint32_t(std::min<double>(std::floor(y), double(g.rows - 1)));
    c.side = x - std::floor(x) > 0.5f ? lorv_vt::Side::Right : lorv_vt::Side::Left;
    return c;
}

float drag_overshoot(const PointerGrid& grid, float y) {
    const float line = std::max(grid.geometry.line_height, 1.f);
    const float top = grid.bounds.origin.y, bottom = top + grid.bounds.size.height;
    if (y < top) return (top - y) / line;
    if (y > bottom) return -(y - bottom) / line;
    return 0;
}

namespace {

struct Handlers {
    TerminalView& v;
    Context<TerminalView>& cx;
    Window& window;
    App& app;
    const PointerGrid& grid;

    bool reporting(const lorv::ui::Modifiers& mods) { return v.mouse_mode() && !mods.shift; }

    // Recording the cell lets hover and drag send at most one motion report while the pointer
    // stays in it. With the link gate closed nothing is sent or recorded.
    void report(std::uint8_t code, const lorv::ui::Modifiers& mods, PointerCell c, bool pressed) {
        if (v.link_gate_closed()) return;
        v.write_mouse(code, mods, c.column, c.row, pressed);
        v.last_reported_cell = Cell{c.column, c.row};
    }

    // The order is the priority: a link click wins over reporting, reporting wins over the primary
    // paste, and only a left press that none of them took reaches the selection.
    void press(const MouseDownEvent& e) {
        const PointerCell c = pointer_cell(grid.geometry, e.position);
        const bool report_it = reporting(e.modifiers);
        // Done before the early returns below, so a left press focuses the view even when a link
        // or the program takes it.
        if (e.button == MouseButton::Left) window.focus(v.focus_handle);
        if (e.button == MouseButton::Right) {
            v.context_menu_allowed = !report_it;
            // A file link under a secondary press is kept for the context menu.
            v.keep_context_link(view_cell(c), !report_it);
        }
        v.last_pointer_cell = Cell{c.column, c.row};
        // open_link_at comes last in the condition, so it runs only with the modifier active. If
        // it opens nothing, the press goes on as an ordinary one.
        if (e.button == MouseButton::Left && (link_modifier(e.modifiers) || v.link_modifier_active) &&
            v.open_link_at(view_cell(c), window, app)) {
            app.stop_propagation();
            return;
        }
        if (report_it) {
            // A button without a report code sends nothing, but the press is still consumed.
            if (const auto code = report_code(e.button)) report(*code, e.modifiers, c, true);
            app.stop_propagation();
            return;
        }
        if (e.button == MouseButton::Middle) {
            v.paste_primary_selection(cx);
            app.stop_propagation();
            return;
        }
        if (e.button != MouseButton::Left) return;
        const auto* config = config_of(app);
        {
            auto term = v.terminal.term->lock();
            // Screen rows become grid lines by subtracting the scroll offset: row 2 with an offset
            // of 5 is line -3, in the history.
            const lorv_vt::Point point{int(c.row) - term->display_offset(), int(c.column)};
            // Shift with a single click moves the end of an existing selection. With none to
            // extend, the last branch starts a new one.
            if (e.modifiers.shift && e.click_count == 1 && term->selection) {
                term->selection->update(point, c.side);
            } else if (e.click_count == 2) {
                // The row comes from the painted geometry, so smart selection is limited to lines
                // the terminal holds now, from -history_size up to screen_lines - 1.
                const bool smart = (!config || config->smart_select) && point.line >= -term->history_size() &&
                                   point.line < term->screen_lines();
                lorv_app::terminal::text::select_on_double_click(
                    *term, point, c.side,
                    config ? std::string_view(config->word_separators) : lorv_core::config::default_word_separators(),
                    smart);
            } else {
                // Double clicks are handled above, so Alt chooses a block only for a single click;
                // three or more clicks select lines regardless of Alt.
                const auto type = e.click_count >= 3 ? lorv_vt::SelectionType::Lines
                                  : e.modifiers.alt  ? lorv_vt::SelectionType::Block
                                                     : lorv_vt::SelectionType::Simple;
                term->selection = lorv_vt::Selection(type, point, c.side);
            }
        }
        // Also set after double and triple clicks, so dragging on extends those selections too.
        v.dragging = true;
        cx.notify();
    }

    void hover(const MouseMoveEvent& e) {
        const PointerCell c = pointer_cell(grid.geometry, e.position);
        // Off the grid the hovered link is forgotten first, so the show_link_address call that
        // follows can take its tooltip down.
        if (!window.is_hovered(grid.hitbox)) {
            v.last_pointer_cell.reset();
            if (v.links) v.links->forget_hover();
            show_link_address(e.position);
            return;
        }
        v.last_pointer_cell = Cell{c.column, c.row};
        const auto* config = config_of(app);
        if (config && config->focus_follows_mouse && !v.focus_handle.is_focused(window)) window.focus(v.focus_handle);
        // Motion without a button is reported only under MOUSE_MOTION; MOUSE_DRAG alone is not
        // enough here, unlike in drag.
        if (!e.modifiers.shift && v.mouse_reporting_allowed && v.last_reported_cell != Cell{c.column, c.row} &&
            (v.emulator_mode() & lorv_vt::MOUSE_MOTION) != 0)
            report(std::uint8_t(view::kNoButton + view::kMotion), e.modifiers, c, true);
        // Must run before show_link_address, which reads the hovered link this call updates.
        v.hover_link_at(view_cell(c), link_modifier(e.modifiers) || v.link_modifier_active);
        show_link_address(e.position);
    }

    // A hyperlink a program attached may show any text, so its address is
    // shown beside the pointer while it is hovered.
    void show_link_address(lorv::ui::Point at) {
        const auto& hover = v.links ? v.links->hover_link() : kNoHover;
        const auto& address = hover ? hover->attached_address : kNoAddress;
        // An unchanged address returns early, so moving along one link does not show its tooltip
        // again. The full address is compared, so two that differ only after the cut still count
        // as different.
        if (address == v.link_tooltip) return;
        v.link_tooltip = address;
        if (!address) return window.hide_tooltip(cx.entity_id());
        window.show_tooltip(cx.entity_id(), at, lorv::kit::tooltip(shown_address(*address)));
    }

    // Requires e.pressed_button to be set; register_handlers sends moves without a button to hover
    // instead.
    void drag(const MouseMoveEvent& e) {
        const PointerCell c = pointer_cell(grid.geometry, e.position);
        if (reporting(e.modifiers)) {
            const auto code = report_code(*e.pressed_button);
            if (code && v.last_reported_cell != Cell{c.column, c.row} && v.mouse_reporting_allowed &&
                (v.emulator_mode() & (lorv_vt::MOUSE_DRAG | lorv_vt::MOUSE_MOTION)) != 0)
                report(std::uint8_t(*code + view::kMotion), e.modifiers, c, true);
            // While reporting, the move never reaches the selection, even if the program did not
            // ask for motion or the cell is unchanged.
            return;
        }
        if (*e.pressed_button != MouseButton::Left) return;
        if (v.dragging) {
            {
                auto term = v.terminal.term->lock();
                if (term->selection)
                    term->selection->update({int(c.row) - term->display_offset(), int(c.column)}, c.side);
            }
            cx.notify();
        }
        // Past the top or bottom edge the view keeps scrolling while the drag lasts.
        const float over = drag_overshoot(grid, e.position.y);
        // Back between the edges, the empty drag_side makes the next crossing count as a new
        // start.
        if (over == 0) {
            v.drag_side.reset();
            return;
        }
        if (!v.dragging) return;
        // Only the first move past an edge starts the scrolling; later ones just refresh the
        // column, distance and side.
        const bool started = !v.drag_side;
        v.drag_column = c.column;
        v.drag_overshoot = over;
        v.drag_side = c.side;
        if (!started) return;
        // A new number for each crossing tells this chain of ticks apart from any started earlier.
        // The first tick runs at once, and another is scheduled only if it returns true.
        const auto generation = ++v.drag_generation;
        if (v.drag_scroll_tick(generation, cx)) v.schedule_drag_tick(generation, cx);
    }

    void release(const MouseUpEvent& e) {
        if (reporting(e.modifiers)) {
            if (const auto code = report_code(e.button))
                report(*code, e.modifiers, pointer_cell(grid.geometry, e.position), false);
            return;
        }
        const auto* config = config_of(app);
        // Releases are heard across the whole window, so the selection is shared or copied only
        // when a press on this grid began it.
        if (v.dragging) {
            v.share_selection(cx);
            if (config && config->copy_on_select) v.copy_selection(cx);
        }
        v.dragging = false;
        v.drag_side.reset();
        cx.notify();
    }
};

template <class E, class F>
void listen(Window& window, lorv::ui::WeakEntity<TerminalView> view, const PointerGrid& grid, F step) {
    // The grid is captured by value because the listener outlives the caller's reference.
    window.on_mouse_event<E>([view = std::move(view), grid, step](const E& e, DispatchPhase phase, Window& w, App& app) {
        if (phase != DispatchPhase::Bubble) return;
        view.update(app, [&](TerminalView& v, Context<TerminalView>& cx) {
            Handlers h{v, cx, w, app, grid};
            step(h, e);
        });
    });
}

}  // namespace

void GridPointer::register_handlers(Window& window, lorv::ui::WeakEntity<TerminalView> view, const PointerGrid& grid) {
    listen<MouseDownEvent>(window, view, grid, [](Handlers& h, const MouseDownEvent& e) {
        // Only presses are tested against the hitbox here; drag and release must also work outside
        // it.
        if (h.window.is_hovered(h.grid.hitbox)) h.press(e);
    });
    listen<MouseMoveEvent>(window, view, grid, [](Handlers& h, const MouseMoveEvent& e) {
        if (e.pressed_button)
            h.drag(e);
        else
            h.hover(e);
    });
    listen<MouseUpEvent>(window, std::move(view), grid, [](Handlers& h, const MouseUpEvent& e) { h.release(e); });
}

}  // namespace lorv_app::terminal::grid
