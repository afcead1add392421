#pragma once
// What a terminal cell looks like: the theme turned into the few painting
// colours of one frame (`ColourContext`), the 256-entry colour table, and
// the resolution of each emulator cell into a `RenderCell`. Two rules set
// this terminal apart: faint text that stays legible on light backgrounds
// (`dim_fg`) and search tints derived from the accent at a contrast fitted
// to the theme. An inactive pane is faded toward the window's backdrop by
// one blend applied to every colour.

#include <array>
#include <cstdint>
#include <optional>

#include "lorv_app/terminal/grid/render_cell.hpp"
#include "lorv_app/theme/colour.hpp"
#include "lorv_ui/app.hpp"
#include "lorv_vt/cell.hpp"
#include "lorv_vt/event.hpp"
#include "lorv_vt/selection.hpp"

namespace lorv_app::terminal::grid {

using Rgb = lorv_app::theme::Rgb;
using ColourTable = std::array<Rgb, 256>;

// Red, green and blue in 0..1.
struct RgbF {
    float r = 0, g = 0, b = 0;
    bool operator==(const RgbF&) const = default;
};

struct ColourContext {
    Hsla foreground;
    Hsla background;
    Hsla cursor;
    Hsla selection;
    Hsla match;
    Hsla current_match;
    Rgb default_fg = 0;  // never faded
    Rgb default_bg = 0;
    bool legible = true;
    bool operator==(const ColourContext&) const = default;
};

// The theme's three terminal colours and the application records a frame
// reads; kept apart from the application so that the rules can be tested.
struct ThemeInputs {
    Hsla foreground;
    Hsla background;  // with its own alpha
    Hsla cursor;
    std::optional<Rgb> accent;         // the active accent record
    std::optional<Rgb> palette_extra;  // the seventeenth colour of the active palette
    bool legible = true;
    // The active background record: colour, optional second colour, opacity.
    struct Backdrop {
        Rgb colour = 0;
        std::optional<Rgb> second;
        std::optional<float> opacity;
        bool operator==(const Backdrop&) const = default;
    };
    std::optional<Backdrop> backdrop;
    bool operator==(const ThemeInputs&) const = default;
};

ThemeInputs theme_inputs(lorv::ui::App& app);

// The colour context of one paint with dim factor `dim` (clamped to 0..1);
// `target` receives the backdrop the frame fades toward.
ColourContext colour_context(const ThemeInputs& in, float dim, RgbF& target);

// The session's table with the active palette's sixteen colours laid over
// entries 0 to 15.
ColourTable colour_table(lorv::ui::App& app, const std::array<lorv_vt::Rgb, 256>& session);

Rgb rgb_of(lorv_vt::Rgb c);
Hsla painting(Rgb c, float alpha = 1);

// f × colour + (1 − f) × target per channel, keeping the colour's alpha.
Hsla blend_toward(Hsla colour, RgbF target, float f);

// How faint text is shown: the text colour at alpha 0.66, or a
// replacement colour (opaque) where the faded one would not read.
struct DimAnswer {
    bool keep_alpha = true;
    Rgb colour = 0;
    bool operator==(const DimAnswer&) const = default;
};
DimAnswer dim_fg(Rgb text, Rgb background);
// How often `dim_fg` computed rather than answered from its cache
// (this thread).
std::uint64_t dim_fg_computations();

// Resolves one emulator cell. `extra` is the row's side data of the cell,
// if any; `line` is the cell's grid line (for the selection test).
RenderCell snapshot_cell(const lorv_vt::Cell& cell, const lorv_vt::CellExtra* extra, int column, int line,
                         const ColourTable& table, const ColourContext& cx,
                         const std::optional<lorv_vt::SelectionRange>& selection);

// Whether (line, column) lies in the range, as the painter tests it.
bool in_selection(const lorv_vt::SelectionRange& range, int line, int column);

}  // namespace lorv_app::terminal::grid
