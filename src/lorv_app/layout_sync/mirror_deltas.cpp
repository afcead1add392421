/*
 * Fits one pushed layout change into a host's mirrored tree, or asks for a full pull when it does
 * not fit. mirror_layout_delta finds the tree and hands it to apply_to_machine, which settles
 * workspace and pane changes itself and passes tab changes to apply_to_mirror. A true result
 * redraws the windows, a false one starts a refresh.
 */
#include "lorv_app/layout_sync/mirror_deltas.hpp"

#include <algorithm>

#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::layout_sync {

namespace {

namespace log = lorv_core::base::log;
namespace d = machine::delta;
constexpr std::string_view kDeltasLog = "lorv_app::layout_sync";

void put_record(machine::Machine& tree, const machine::PaneRecord& record) {
    auto it = std::ranges::find_if(tree.panes, [&](const auto& p) { return p.id == record.id; });
    if (it != tree.panes.end())
        *it = record;
    else
        tree.panes.push_back(record);
}

}  // namespace

bool apply_to_machine(machine::Machine& tree, const WorkspaceId& ws, const machine::LayoutDelta& delta) {
    if (const auto* x = std::get_if<d::WorkspaceCreated>(&delta)) {
        // A creation for an id the tree already holds replaces that entry, so receiving it twice
        // does not leave two workspaces with one id.
        std::erase_if(tree.workspaces, [&](const auto& w) { return w.id == x->workspace.id; });
        tree.workspaces.push_back(x->workspace);
        return true;
    }
    // Deleting a workspace the tree lacks still counts as applied: the outcome is the same and no
    // pull is needed.
    if (std::holds_alternative<d::WorkspaceDeleted>(delta)) {
        std::erase_if(tree.workspaces, [&](const auto& w) { return w.id == ws; });
        return true;
    }
    // Pane records hang on the machine and not on a workspace, so this case comes before the
    // lookup and succeeds for an unknown `ws`.
    if (const auto* x = std::get_if<d::PaneFacts>(&delta)) {
        put_record(tree, x->pane);
        return true;
    }
    auto found = std::ranges::find_if(tree.workspaces, [&](const auto& w) { return w.id == ws; });
    if (found == tree.workspaces.end()) return false;
    machine::Workspace& w = *found;
    if (const auto* x = std::get_if<d::WorkspaceRenamed>(&delta)) {
        w.name = x->name;
        return true;
    }
    if (const auto* x = std::get_if<d::WorkspaceTouched>(&delta)) {
        w.last_active = x->last_active;
        return true;
    }
    // The tab-level changes are the ones a window's copy of the workspace
    // takes: the tabs are lent to that copy and taken back.
    WsMirror tabs{std::move(w.tabs), w.active_tab};
    const bool applied = apply_to_mirror(tabs, delta);
    // Taken back even when the delta did not apply: the move above emptied w.tabs, and returning
    // early would lose them.
    w.tabs = std::move(tabs.tabs);
    w.active_tab = tabs.active_tab;
    if (const auto* x = std::get_if<d::TabRestructured>(&delta); x && applied && x->pane) put_record(tree, *x->pane);
    return applied;
}

void mirror_layout_delta(App& app, HostId host, std::string_view workspace, const machine::LayoutDelta& delta) {
    auto ws = WorkspaceId::parse(workspace);
    auto* mirrors = app.try_global<MachineMirrors>();
    if (!ws || !mirrors) return;
    auto it = mirrors->machines.find(host);
    if (it == mirrors->machines.end()) return;
    if (apply_to_machine(it->second, *ws, delta)) {
        app.refresh_windows();
        return;
    }
    log::debug(kDeltasLog, "machine mirror for {} fell behind; re-pulling", host.debug());
    MachineMirrors::refresh(app, host);
}

}  // namespace lorv_app::layout_sync
