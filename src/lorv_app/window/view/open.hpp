#pragma once
// Opening a window: a frameless window whose root view owns a workspace's
// tabs. A new workspace's window starts with one tab in the starting folder
// (or the home folder); a stored workspace's window pulls its tabs from the
// workspace's tree (and adds a tab in the starting folder once they are in).

#include <filesystem>
#include <optional>

#include "lorv_core/config/views.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {

struct OpenOptions {
    std::optional<std::filesystem::path> cwd;
    std::optional<lorv_core::config::session::WorkspaceId> workspace;
    // The window's frame (the platform centres a default-sized window
    // without one), minimum size and state.
    std::optional<lorv::ui::Bounds> frame;
    lorv::ui::Size minimum_size{720, 520};
    bool maximized = false;
    bool fullscreen = false;
};

// What the platform makes the window with.
lorv::ui::WindowOptions root_window_options(const OpenOptions& options);
lorv::ui::WindowId open_root_window(lorv::ui::App& app, const OpenOptions& options);

}  // namespace lorv_app::window::view
