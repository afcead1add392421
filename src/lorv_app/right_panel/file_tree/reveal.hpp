#pragma once
// Showing a path in the Files tab: the folders down to it opened, its row
// selected and brought into view once it is drawn. The folders on the way
// may still be reading, so the tree keeps trying for a number of frames
// and then gives up without a word.

#include <cstdint>
#include <optional>
#include <string>

#include "lorv_app/right_panel/file_tree/tree_state.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_kit/list_state.hpp"

namespace lorv_app::right_panel::file_tree {

// The frames a reveal waits for its row.
inline constexpr int kRevealTries = 60;

// Opens `path` and each folder above it up to the first of the active
// tab's roots that holds it; true when a folder was not open yet.
bool expand_ancestors(lorv_app::window::view::RootView& root, const std::string& path, lorv::ui::App& app);

// Selects `path` in the active tab's tree and brings its row into view;
// false, changing nothing, when none of the tree's roots holds the path
// (before the tree was first shown: none of the roots it will open, as the
// tab's panes of machine `host` give them).
bool reveal_path(lorv_app::window::view::RootView& root, const std::string& path, std::uint64_t host,
                 lorv::ui::Context<lorv_app::window::view::RootView>& cx);

// A pane's request: reveals the path when the window shows the pane's
// machine (`host`), and then shows the right panel on its Files tab.
bool reveal_from_pane(lorv::ui::App& app, lorv::ui::WindowId window, std::uint64_t host, const std::string& path);

// While the rows are drawn: `index` is the row of the pending path in the
// list, when it is there. Scrolls it into view (at once, or as soon as the
// list has its size) and ends the reveal; without the row a try is used
// up, and the reveal ends with the last.
void settle_reveal(FileTreeState& state, std::optional<std::size_t> index, lorv::kit::ListState& list);

}  // namespace lorv_app::right_panel::file_tree
