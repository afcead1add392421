#pragma once
// What the diff overlay's pieces share as they are drawn: the theme's
// colours and fonts of one paint, the context every row of it reads, and
// the builders of its rows, its header and its one-line bodies.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "lorv_app/diff/overlay.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::diff {

struct Look {
    lorv::ui::Hsla border, background, foreground, muted_surface, muted, secondary, selection, success, warning, danger, info,
        hover, active_cell;
    std::string ui_font, line_font;
};

Look look_of(lorv::ui::App& app);

// What every row of one paint shares.
struct RowContext {
    SharedRows rows;
    SharedSnapshot snapshot;
    Look look;
    // The most characters of a line a row can show (`shown_chars`).
    std::size_t line_chars = 0;
    // The line number cells' widths, unified and side by side.
    float unified_number = 34, split_number = 42;
    bool wrap = false;
    std::optional<DiffSelection> selection;
    bool dragging = false;
    bool unified = false;
    lorv::ui::WeakEntity<LorvApp> state;
};
using Ctx = std::shared_ptr<const RowContext>;

// Runs `f` on the overlay of `state`'s active tab, if it still has one.
template <class F>
void with_overlay(const lorv::ui::WeakEntity<LorvApp>& state, lorv::ui::App& app, F&& f) {
    state.update(app, [&](LorvApp& s, lorv::ui::Context<LorvApp>& cx) {
        if (DiffOverlayState* d = overlay_of(s)) f(s, *d, cx);
    });
}

// A row's content inset like the list's other rows.
lorv::ui::Div padded(lorv::ui::AnyElement e);
// A muted line of text across the list.
lorv::ui::AnyElement note_row(std::string text, const Look& l);
// The body when there are no rows: one centred line.
lorv::ui::AnyElement message_body(std::string text, const Look& l);

// The most characters of a line a row can show in `family` across the window.
std::size_t shown_chars(lorv::ui::Window& window, lorv::ui::App& app, const std::string& family);
// The number cells' widths, unified and side by side, for `digits`-digit line numbers.
std::pair<float, float> number_widths(std::size_t digits, const std::string& family, lorv::ui::Window& window,
                                      lorv::ui::App& app);
// Row `index` of the list.
lorv::ui::AnyElement row_element(const DiffRow& r, std::size_t index, const Ctx& ctx);

// The header: what is compared, the counts, the view switch, the close
// button, for the overlay in its place.
lorv::ui::AnyElement overlay_header(const LorvApp& s, const DiffOverlayState& d, const lorv::ui::WeakEntity<LorvApp>& state,
                                    const lorv::ui::WeakEntity<lorv_app::window::view::RootView>& root,
                                    lorv_app::window::view::DocumentPlace place, bool unified, const Look& l,
                                    lorv::ui::Window& window, lorv::ui::App& app);

}  // namespace lorv_app::diff
