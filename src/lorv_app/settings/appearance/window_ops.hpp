#pragma once
// The few things the Appearance page does to a window by its id: its open
// settings, its terminal views, a notice in it and a repaint. Every one does
// nothing once the window or its settings have gone.

#include <functional>
#include <string>

#include "lorv_app/settings/state.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::settings::appearance {

struct AppearanceState;

// The page's state in that window's open settings; null while closed.
AppearanceState* appearance_of(lorv::ui::App& app, lorv::ui::WindowId window);
// Runs `f` on the window's state; false when the window is not registered.
bool with_window_state(lorv::ui::App& app, lorv::ui::WindowId window,
                       const std::function<void(lorv_app::window::model::LorvApp&,
                                                lorv::ui::Context<lorv_app::window::model::LorvApp>&)>& f);
// Runs `f` on every terminal view of every tab of the window.
void each_terminal(lorv::ui::App& app, lorv::ui::WindowId window,
                   const std::function<void(lorv_app::terminal::view::TerminalView&,
                                            lorv::ui::Context<lorv_app::terminal::view::TerminalView>&)>& f);
void notify_in_window(lorv::ui::App& app, lorv::ui::WindowId window, std::string text);
void repaint(lorv::ui::App& app, lorv::ui::WindowId window);

}  // namespace lorv_app::settings::appearance
