#pragma once
// What the Files tab does to the window's machine: new files and folders
// and renames through an inline input, deletes after a prompt, copies of
// dropped paths. Each shows its result in the tree at once and puts the
// machine's own listing back when the machine refuses it, with a notice
// that says what failed.

#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/right_panel/file_tree/tree_state.hpp"
#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::right_panel::file_tree {

using RootCx = lorv::ui::Context<lorv_app::window::view::RootView>;

// A landing of host work that runs with the window's root view while it
// still exists: `f(root, cx, result)`.
template <class T, class F>
auto land_with_root(RootCx& cx, F f) {
    return [weak = cx.weak_entity(), token = cx.app().token(), f = std::move(f)](T got) mutable {
        auto alive = token.lock();
        if (!alive || !*alive) return;
        weak.update(**alive, [&](lorv_app::window::view::RootView& r, RootCx& c) { f(r, c, std::move(got)); });
    };
}

enum class NameCheck : std::uint8_t { Ok,
                                      Empty,
                                      Refused };
// An inline name (already trimmed): empty, or one the machine would take
// for something else (".", "..", a "/", control characters) is refused.
NameCheck check_name(std::string_view name);

// Opens the inline input: for a new entry inside `path` (a folder) or
// beside it (a file), or in place of the entry for a rename.
void begin_edit(lorv_app::window::view::RootView& root, EditKind kind, const std::string& path, bool is_dir,
                lorv::ui::Window& window, RootCx& cx);

// Asks, then deletes the entry for good (there is no trash).
void ask_delete(lorv_app::window::view::RootView& root, const std::string& path, bool is_dir, RootCx& cx);

// Copies paths of this computer into the machine's folder `dest`; names
// that exist there are asked about first.
void copy_dropped(lorv_app::window::view::RootView& root, std::vector<std::string> sources, std::string dest,
                  bool replace, RootCx& cx);

}  // namespace lorv_app::right_panel::file_tree
