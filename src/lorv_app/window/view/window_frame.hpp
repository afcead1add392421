#pragma once
// The pieces of a window that draws its own title area: the move gesture
// that hands a press-and-move to the window manager, the same with the
// title-bar double click, an invisible sheet that reports whether the
// pointer is over a region, the window's own minimise, maximise and close
// buttons, and the thin bands at the window's edges that start a resize.

#include <memory>
#include <string_view>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {

// The gesture's state under its key: a left press arms it, the first
// movement over the element then starts the window move.
struct WindowMoveArm {
    bool armed = false;
};

lorv::ui::Div window_move_gesture(lorv::ui::Div element, std::string_view key, lorv::ui::Window& window,
                                  lorv::ui::App& app);
// The move gesture plus the desktop's title-bar double-click action.
lorv::ui::Div title_bar_drag(lorv::ui::Div element, std::string_view key, lorv::ui::Window& window,
                             lorv::ui::App& app);

// Room the window buttons take at the title area's right end.
inline constexpr float kWindowButtonsWidth = 108;
inline constexpr float kWindowButtonWidth = 36;
// Minimise, maximise (restore when maximised) and close.
lorv::ui::AnyElement window_buttons(lorv::ui::Window& window, lorv::ui::App& app);

// The width of the resize bands at the edges; corners are twice as long.
inline constexpr float kResizeBand = 5;
// The bands over the window's edges (none while maximised or full screen).
void add_resize_edges(lorv::ui::Div& root, lorv::ui::Window& window);

}  // namespace lorv_app::window::view
