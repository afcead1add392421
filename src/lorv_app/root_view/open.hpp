#pragma once
// Opening a window on a workspace of this computer: a frameless window
// whose root view owns the workspace's tabs, with one tab in the starting
// folder (or the home folder).

#include <filesystem>
#include <optional>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::root_view {

struct OpenOptions {
    std::optional<std::filesystem::path> cwd;
    // False: the window opens on the home page, without a tab.
    bool first_tab = true;
};

lorv::ui::WindowId open_root_window(lorv::ui::App& app, const OpenOptions& options);
// A new tab in that folder in the most recently opened window that still
// lives, brought forward; false when there is none.
bool new_tab_in_latest_window(lorv::ui::App& app, const std::filesystem::path& cwd);

}  // namespace lorv_app::root_view
