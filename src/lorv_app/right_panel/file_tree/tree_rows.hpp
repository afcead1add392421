#pragma once
// How one row of the file tree looks and what it answers to: icon, name in
// its git colour, badge, the inline edit, a click, a drag, a drop and its
// menu. The list draws only the rows in view and calls this for each, after
// the frame's own rendering, so a row takes what it shows by value.

#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lorv_app/right_panel/file_tree/git_badges.hpp"
#include "lorv_app/right_panel/file_tree/tree_state.hpp"
#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::right_panel::file_tree {

// What every row of one frame is drawn with.
struct RowLook {
    std::optional<std::string> selected;
    // The inline edit, when one is open.
    std::optional<EditKind> edit_kind;
    lorv::ui::Entity<lorv::kit::TextInput> edit_input;
    std::string edit_path;
    bool show_dotfiles = false;
    bool is_local = false;  // the window's machine is this computer
    std::uint64_t host = 0;
    RootIndexes indexes;
    lorv::ui::WeakEntity<lorv_app::window::view::RootView> view;
    // While a screen reader listens: the branch of each folder its rows
    // hang under, made once a frame (the look is the frame's).
    mutable std::unordered_map<std::string, std::shared_ptr<const lorv::ui::AccessBranch>> folders;
};

// The row, and under a folder that receives a new entry the edit's input,
// as one item of the list; `index` tells the row's element ids apart.
lorv::ui::AnyElement tree_row_item(const TreeRow& row, std::size_t index, const RowLook& look, lorv::ui::App& app);

// Makes `el` take dropped paths into `folder`, tinted by `tint` of the
// drag colour while they are over it.
void drop_into(lorv::ui::Div& el, const std::string& folder, float tint,
               const lorv::ui::WeakEntity<lorv_app::window::view::RootView>& view, lorv::ui::App& app);

}  // namespace lorv_app::right_panel::file_tree
