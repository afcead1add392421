#pragma once
// The Info tab's refresh cycle: on each render the pane in view is noted
// (a new one starts a new generation) and, while the tab shows, one
// question to the pane's server is kept going, asked again 2 s after each
// answer. Answers for an earlier pane are dropped.

#include <chrono>
#include <optional>

#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::right_panel {

inline constexpr std::chrono::milliseconds kInfoInterval{2000};
inline constexpr std::chrono::milliseconds kInfoHiddenInterval{5000};

// The active tab's pane whose details the panel shows: the leaf with the
// window's focus, else the one the tab focuses when shown.
std::optional<lorv::ui::Entity<terminal::view::TerminalView>> detail_view(lorv_app::window::view::RootView& root, lorv::ui::Window& window,
                                                                          lorv::ui::App& app);

// The panel is on screen with its Info tab.
bool info_showing(const lorv_app::window::view::RootView& root, lorv::ui::App& app);

// The render's part of the cycle.
void info_refresh(lorv_app::window::view::RootView& root, lorv::ui::Window& window, lorv::ui::Context<lorv_app::window::view::RootView>& cx);

}  // namespace lorv_app::right_panel
