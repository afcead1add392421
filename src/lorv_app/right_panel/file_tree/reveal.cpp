#include "lorv_app/right_panel/file_tree/reveal.hpp"

#include <algorithm>
#include <cstdlib>

#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view.hpp"

#include "lorv_app/right_panel/file_tree/tree_view.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"

namespace lorv_app::right_panel::file_tree {

using namespace lorv::ui;
using lorv_app::window::view::RootView;

namespace {

// The active tab's tree record when it has one; none is made here.
TabCode* existing_code(RootView& root, App& app) {
    const auto* state = root.state.read(app);
    if (!state || state->active >= state->tabs.size()) return nullptr;
    auto& tabs = tree_state_of(root, app).tabs;
    auto it = tabs.find(state->tabs[state->active].id);
    return it == tabs.end() ? nullptr : &it->second;
}

// The folders the tree of the active tab will open, before it was first
// shown: each terminal's repository as the panes' own probes found it,
// else its folder (inside whatever root it gets), or the home folder of
// this computer for a tab with none. A path under none of these is not
// taken, so it goes to the file manager instead of waiting for a tree
// that would never show it.
std::vector<std::string> provisional_roots(RootView& root, std::uint64_t host, App& app) {
    const auto* cache = app.try_global<lorv_app::terminal::view::GitStatusCache>();
    std::vector<std::string> roots;
    for (auto& dir : tab_folders(root, host, app)) {
        auto known = cache ? cache->known_repo_for(lorv_core::config::HostId{host}, dir) : std::nullopt;
        roots.push_back(known && *known ? (*known)->string() : std::move(dir));
    }
    if (roots.empty() && host == 0)
        if (const char* home = std::getenv("HOME"); home && *home) roots.emplace_back(home);
    return roots;
}

}  // namespace

bool expand_ancestors(RootView& root, const std::string& path, App& app) {
    TabCode* code = existing_code(root, app);
    if (!code) return false;
    for (const auto& r : code->roots) {
        if (!is_under(path, r)) continue;
        bool changed = false;
        for (std::optional<std::string> p = path; p && is_under(*p, r); p = parent_of(*p)) {
            changed |= code->expanded.insert(*p).second;
            if (*p == r) break;
        }
        return changed;
    }
    return false;
}

bool reveal_path(RootView& root, const std::string& path, std::uint64_t host, Context<RootView>& cx) {
    App& app = cx.app();
    const TabCode* shown = existing_code(root, app);
    const auto roots = shown && !shown->roots.empty() ? shown->roots : provisional_roots(root, host, app);
    if (std::none_of(roots.begin(), roots.end(), [&](const std::string& r) { return is_under(path, r); })) return false;
    expand_ancestors(root, path, app);
    TabCode* code = tab_code(root, app);
    if (!code) return false;
    code->selected = path;
    tree_state_of(root, app).reveal = PendingReveal{path, kRevealTries};
    cx.notify();
    return true;
}

bool reveal_from_pane(App& app, WindowId window, std::uint64_t host, const std::string& path) {
    auto root = lorv_app::window::view::root_view_of(app, window);
    if (!root) return false;
    bool shown = false;
    root->update(app, [&](RootView& r, Context<RootView>& cx) {
        const auto* state = r.state.read(app);
        if (!state || lorv_app::workspaces::WorkspaceStore::host_of(app, state->workspace_id) != host) return;
        shown = reveal_path(r, path, host, cx);
        if (shown) r.set_right_panel_tab(lorv_core::config::RightPanelTab::Files, cx);
    });
    return shown;
}

void settle_reveal(FileTreeState& state, std::optional<std::size_t> index, lorv::kit::ListState& list) {
    if (!state.reveal) return;
    if (index) {
        list.scroll_to_item(*index);
        state.reveal.reset();
        return;
    }
    if (--state.reveal->tries <= 0) state.reveal.reset();
}

}  // namespace lorv_app::right_panel::file_tree
