#pragma once
// The menu a secondary click on a row of the file tree opens: open the
// file or make the folder the shell's, hand the path to a terminal or a
// coding agent, new entries, rename, copy or reveal the path, hidden files
// on or off, delete.

#include <string>

#include "lorv_app/window/view/root_view.hpp"
#include "lorv_kit/menu.hpp"

namespace lorv_app::right_panel::file_tree {

struct RowMenuInput {
    std::string path;
    bool is_dir = false;
    bool is_root = false;
    bool show_dotfiles = false;
    bool is_local = false;  // the window's machine is this computer
    lorv::ui::WeakEntity<lorv_app::window::view::RootView> view;
};

lorv::kit::PopupMenu tree_row_menu(lorv::kit::PopupMenu menu, const RowMenuInput& in);

}  // namespace lorv_app::right_panel::file_tree
