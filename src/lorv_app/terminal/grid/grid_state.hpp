#pragma once
// What a pane's view keeps for its grid painter between frames: the fonts
// and their size, the fade of an inactive pane, and the cell buffer with
// the last snapshot (reused, so a frame allocates no cells).

#include <array>
#include <optional>

#include "lorv_app/terminal/grid/colours.hpp"
#include "lorv_app/terminal/grid/glyphs.hpp"
#include "lorv_app/terminal/grid/snapshot.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::terminal::grid {

// The theme's colours as the last whole frame read them, and the colour
// table made from them and the pane's own palette. A repaint of the grid
// alone (a key's echo) takes them from here: a change of theme redraws the
// whole window, while a program may set the pane's palette between two
// whole frames, so the table is made again when that palette differs.
struct FrameColours {
    ThemeInputs theme;
    std::array<lorv_vt::Rgb, 256> session{};
    ColourTable table{};
};

struct GridState {
    PaneFonts fonts;
    float font_size = 18;
    float line_height_factor = 1.4f;
    // Set by the pane tree before each paint of an inactive pane; paint
    // puts it back to 1.
    float dim = 1;
    SnapshotCache snapshot;
    std::optional<FrameColours> colours;

    // The fonts and sizes the configuration names (defaults without one).
    static GridState from_config(const lorv_core::config::Config* config);
    // Takes the configuration's fonts and sizes again.
    void apply_config(const lorv_core::config::Config* config);
};

}  // namespace lorv_app::terminal::grid
