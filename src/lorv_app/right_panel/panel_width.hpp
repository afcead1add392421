#pragma once
// How wide the right panel is, and the handle on its left edge that
// resizes it. The width the user chose is kept as it is; what is shown is
// that width kept between the smallest panel and the room the terminals,
// the tab sidebar and a docked document need.

#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::right_panel {

inline constexpr float kPanelMin = 216;
inline constexpr float kTerminalRoom = 360;
inline constexpr float kSidebarReserve = 180;
inline constexpr float kDocumentReserve = 280;

// The widest the panel may be in a window `viewport` wide.
float right_panel_max(float viewport, bool sidebar, bool document);
// The shown width for the chosen one.
float right_panel_px(float viewport, float chosen, bool sidebar, bool document);

// The window's panel width now, from the chosen width (a drag's, else the
// configuration's); `sidebar`: the tab sidebar is shown; `document`: the
// active tab shows a docked document.
float panel_width(lorv_app::window::view::RootView& root, float viewport, bool sidebar, bool document, lorv::ui::App& app);

// The resize handle over the panel's left edge.
lorv::ui::AnyElement panel_edge(lorv_app::window::view::RootView& root, lorv::ui::Window& window,
                                lorv::ui::Context<lorv_app::window::view::RootView>& cx);

}  // namespace lorv_app::right_panel
