#include "lorv_app/window/model/focus_memory.hpp"

namespace lorv_app::window::model {

namespace {

struct FocusMemories {
    std::map<WorkspaceId, FocusMemory> by_workspace;
};

}  // namespace

void FocusMemory::remember(lorv::ui::App& app, const WorkspaceId& workspace, const std::vector<Tab>& tabs,
                           std::size_t active, std::optional<lorv::ui::EntityId> focused) {
    if (!app.has_global<FocusMemories>()) app.set_global(FocusMemories{});
    FocusMemory memory;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        std::optional<PaneSlot> slot;
        if (i == active && focused)
            for (const auto& l : tabs[i].pane.leaves())
                if (l.id() == *focused) slot = l;
        if (!slot) slot = tabs[i].focus_target();
        if (auto pane = slot ? slot->pane_id(app) : std::nullopt) memory.pane_of_tab[tabs[i].id] = *pane;
    }
    app.try_global<FocusMemories>()->by_workspace[workspace] = std::move(memory);
}

void FocusMemory::restore(lorv::ui::App& app, const WorkspaceId& workspace, Tab& tab) {
    if (tab.last_focused) return;
    const auto* all = app.try_global<FocusMemories>();
    if (!all) return;
    auto ws = all->by_workspace.find(workspace);
    if (ws == all->by_workspace.end()) return;
    auto pane = ws->second.pane_of_tab.find(tab.id);
    if (pane == ws->second.pane_of_tab.end()) return;
    for (const auto& l : tab.pane.leaves())
        if (l.pane_id(app) == pane->second) tab.last_focused = l.id();
}

}  // namespace lorv_app::window::model
