#pragma once
// The Files tab's body: the active tab's tree roots (the repositories, or
// plain folders, of its terminals on the window's machine), their rows
// with icons and indentation, and what a click on a row does.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/right_panel/file_tree/tree_state.hpp"
#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::right_panel::file_tree {

// The window's file tree state.
FileTreeState& tree_state_of(lorv_app::window::view::RootView& root, lorv::ui::App& app);
// Starts the reads the active tab's roots and open folders need.
void load_shown(lorv_app::window::view::RootView& root, const std::shared_ptr<lorv_core::host::Host>& host,
                lorv::ui::Context<lorv_app::window::view::RootView>& cx);
// The tree's keys: arrows walk and open the rows, Enter activates.
void tree_key_down(lorv_app::window::view::RootView& root, const std::string& key,
                   lorv::ui::Context<lorv_app::window::view::RootView>& cx);

class RowIndex;
// The active tab's rows, brought in step with its tree on `host`; a
// folder closed there has its listings dropped.
RowIndex& shown_rows(lorv_app::window::view::RootView& root, std::uint64_t host, lorv::ui::App& app);

// The window's machine: its workspace's host, from the host registry.
std::shared_ptr<lorv_core::host::Host> window_host(lorv_app::window::view::RootView& root, lorv::ui::App& app);
// The folders of the active tab's terminals on `host`: each one's
// repository folder as its probe saw it, else its working folder.
std::vector<std::string> tab_folders(lorv_app::window::view::RootView& root, std::uint64_t host, lorv::ui::App& app);
// The active tab's tree record, made on first use; none without a tab.
TabCode* tab_code(lorv_app::window::view::RootView& root, lorv::ui::App& app);

// A row was clicked or entered: a file opens in its default application,
// a folder opens or closes.
void activate(lorv_app::window::view::RootView& root, const std::string& path, bool is_dir, lorv::ui::Context<lorv_app::window::view::RootView>& cx);

lorv::ui::AnyElement render_file_tree(lorv_app::window::view::RootView& root, lorv::ui::Window& window,
                                      lorv::ui::Context<lorv_app::window::view::RootView>& cx);

}  // namespace lorv_app::right_panel::file_tree
