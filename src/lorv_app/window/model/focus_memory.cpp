/*
 * Turns the focus of a workspace's tabs into pane ids and back into leaf ids. `of` takes the
 * snapshot, `remember` stores it in an app global under the workspace, and `restore` looks up a
 * tab there or in the stored view and sets its `last_focused`, leaving the window's focus itself
 * alone.
 */
#include "lorv_app/window/model/focus_memory.hpp"

#include "lorv_app/workspaces/workspace_store.hpp"

namespace lorv_app::window::model {

namespace {

struct FocusMemories {
    std::map<WorkspaceId, FocusMemory> by_workspace;
};

}  // namespace

FocusMemory FocusMemory::of(lorv::ui::App& app, const std::vector<Tab>& tabs, std::size_t active,
                            std::optional<lorv::ui::EntityId> focused) {
    FocusMemory memory;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        std::optional<PaneSlot> slot;
        if (i == active && focused)
            for (const auto& l : tabs[i].pane.leaves())
                if (l.id() == *focused) slot = l;
        // Also reached for the active tab when the focused id is none of its leaves. A tab whose
        // target has no pane id gets no entry.
        if (!slot) slot = tabs[i].focus_target();
        if (auto pane = slot ? slot->pane_id(app) : std::nullopt) memory.pane_of_tab[tabs[i].id] = *pane;
    }
    return memory;
}

void FocusMemory::remember(lorv::ui::App& app, const WorkspaceId& workspace, const std::vector<Tab>& tabs,
                           std::size_t active, std::optional<lorv::ui::EntityId> focused) {
    if (!app.has_global<FocusMemories>()) app.set_global(FocusMemories{});
    app.try_global<FocusMemories>()->by_workspace[workspace] = of(app, tabs, active, focused);
}

void FocusMemory::restore(lorv::ui::App& app, const WorkspaceId& workspace, Tab& tab) {
    if (tab.last_focused) return;
    const std::map<TabId, std::uint64_t>* panes = nullptr;
    if (const auto* all = app.try_global<FocusMemories>())
        if (auto ws = all->by_workspace.find(workspace); ws != all->by_workspace.end()) panes = &ws->second.pane_of_tab;
    // The view is consulted only when this run has no record of the workspace; a record that
    // merely lacks this tab does not fall through to it.
    if (!panes)
        if (const auto* views = lorv_app::workspaces::WorkspaceStore::read(app))
            for (const auto& v : views->views)
                if (v.id == workspace) panes = &v.focused_panes;
    if (!panes) return;
    auto pane = panes->find(tab.id);
    if (pane == panes->end()) return;
    // A leaf without a pane id never matches, and with no match `last_focused` stays empty.
    for (const auto& l : tab.pane.leaves())
        if (l.pane_id(app) == pane->second) tab.last_focused = l.id();
}

}  // namespace lorv_app::window::model
