#pragma once
// The widths the tab area lays out by: the strip's band, row and chip
// shares, which text parts of a chip fit, the sidebar's width and the
// room of a group header. Pure arithmetic over measured widths.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lorv_app::tab_strip {

struct StripWidths {
    float band = 0;     // B: the strip's width
    float row = 0;      // T: the row the chips share
    float share = 0;    // one chip's width (never negative)
    float content = 0;  // C: a chip's room inside its borders and padding
};
// `window` W, `right_panel` R (0 when hidden or without tabs), `document`
// D (0 unless docked), `tabs` n, `rem` the root text size.
StripWidths strip_widths(float window, float right_panel, float document, std::size_t tabs, float rem);

enum class DirForm : std::uint8_t { None,
                                    Whole,
                                    ShortEnd,
                                    Last };
enum class IdentityForm : std::uint8_t { None,
                                         Whole,
                                         Middle };

// The measured widths a chip's text parts are fitted from.
struct ChipMeasures {
    float content = 0;    // C
    bool hint = false;    // a shortcut number is shown
    float marks = 0;      // M
    float git = 0;        // G, 0 without git
    float ellipsis = 0;   // E
    float identity = 0;   // I
    float directory = 0;  // P
    float last = 0;       // F
};
struct ChipFit {
    bool git = false;
    DirForm dir = DirForm::None;
    IdentityForm identity = IdentityForm::None;
    float room = 0;  // Rm: left for the identity and the directory
    float need = 0;  // N: the identity's need
};
ChipFit fit_chip(const ChipMeasures& m);

// The widths of a chip's marks: SSH dot 6, avatar 18, zoom 16, broadcast
// 16, with 6 between them.
float marks_width(bool ssh, bool avatar, bool zoom, bool broadcast);

// The sidebar's width: `live` clamped to 180 .. max(min(W − 360 −
// reserved, W / 2), 180).
float sidebar_px(float live, float window, float reserved);

// A group header's label and branch room (`count_w` the folded count's
// width, `git_w` branch plus counts plus 29 or none).
struct HeaderWidths {
    float header = 0;  // H
    float label = 0;   // L
};
HeaderWidths header_widths(float sidebar, bool custom, std::optional<float> folded_count_w, std::optional<float> git_w);

// A row's title column budget.
float row_title_budget(float sidebar, bool badge, bool zoomed);

}  // namespace lorv_app::tab_strip
