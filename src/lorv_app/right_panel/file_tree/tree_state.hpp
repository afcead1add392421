#pragma once
// The Files tab's model of one window.

namespace lorv_app::right_panel::file_tree {

class FileTreeState {
public:
};

}  // namespace lorv_app::right_panel::file_tree
