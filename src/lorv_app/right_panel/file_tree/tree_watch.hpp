#pragma once
// Keeping the Files tab in step with the machine: one watch over every
// root and open folder of the window's tabs, its batches of changed paths
// gathered for 200 ms and turned into stale folders that are read again.

#include <string>
#include <vector>

#include "lorv_app/right_panel/file_tree/tree_ops.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"

namespace lorv_app::right_panel::file_tree {

// The gathering window of changed paths.
inline constexpr auto kChangeWindow = std::chrono::milliseconds(200);

// Brings the watch in line with the folders the window shows (every frame).
void sync_watch(lorv_app::window::view::RootView& root, const std::shared_ptr<lorv_core::host::Host>& host, RootCx& cx);

// The repositories whose working tree a batch of one machine's changed
// paths touched, as far as the panes' git facts know them: each changed
// path's folder looked up once; a path inside a ".git" folder is left to
// the repository's own watch.
std::vector<std::string> changed_repos(const lorv_app::terminal::view::GitStatusCache& cache, std::uint64_t host,
                                       const std::vector<std::string>& paths);

// Starts the reads the active tab needs now (after changes landed).
void reload_shown(lorv_app::window::view::RootView& root, RootCx& cx);

}  // namespace lorv_app::right_panel::file_tree
