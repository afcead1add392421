// The typed edits of the layout tree: workspaces, tabs and split panes.
// Each runs as one `MachineStore::edit`: all or nothing, written at once,
// its deltas delivered in the order they are collected here.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "lorv_core/config/config.hpp"
#include "lorv_core/layout/machine_store.hpp"

namespace lorv_core::layout::machine {

namespace {

std::unexpected<base::Error> no_workspace(const WorkspaceId& ws) {
    return base::fail(base::ErrorKind::NotFound, fmt::format("no workspace {} on this machine", ws.to_string()));
}

// The lookup errors echo the ids the caller passed in, so a stale id can be recognised from the
// message alone.
std::unexpected<base::Error> no_tab(const WorkspaceId& ws, const TabId& tab) {
    return base::fail(base::ErrorKind::NotFound, fmt::format("workspace {} has no tab {}", ws.to_string(), tab.to_string()));
}

std::unexpected<base::Error> no_pane(const WorkspaceId& ws, PaneId pane) {
    return base::fail(base::ErrorKind::NotFound, fmt::format("workspace {} has no pane {}", ws.to_string(), pane));
}

// Returned before an edit is opened, so a bad ratio costs no lock and no copy of a seed.
std::unexpected<base::Error> bad_ratio() {
    return base::fail(base::ErrorKind::InvalidInput, "a split ratio must be a finite number");
}

// The pointer leads into `tree.workspaces`, so it holds only until that vector grows or shrinks.
// Callers that erase the workspace must not use it afterwards.
base::Result<Workspace*> find_workspace(Machine& tree, const WorkspaceId& id) {
    for (auto& ws : tree.workspaces)
        if (ws.id == id) return &ws;
    return no_workspace(id);
}

// An index rather than a pointer, because callers go on to erase or insert at that position. Ids
// are compared, so the answer is valid only until the tab list changes.
std::optional<std::size_t> tab_index(const Workspace& ws, const TabId& tab) {
    for (std::size_t i = 0; i < ws.tabs.size(); ++i)
        if (ws.tabs[i].id == tab) return i;
    return std::nullopt;
}

// The first tab of the workspace whose tree shows the pane.
std::optional<std::size_t> tab_of(const Workspace& ws, PaneId pane) {
    for (std::size_t i = 0; i < ws.tabs.size(); ++i)
        if (ws.tabs[i].root.contains(pane)) return i;
    return std::nullopt;
}

// Runs after a split has been made, on the tree as it would be kept. A depth equal to
// `kMaxSplitDepth` passes; one more fails, and the failure makes the surrounding edit drop the
// split.
base::Result<void> check_depth(const Tab& tab) {
    if (tab.root.depth() <= kMaxSplitDepth) return {};
    return base::fail(base::ErrorKind::InvalidInput,
                      fmt::format("tab {} cannot hold splits more than {} levels deep", tab.id.to_string(), kMaxSplitDepth));
}

// After a tab left position `at`: the tab that followed it (or the new last
// one) becomes active unless the active tab is still there.
void repair_active_tab(Workspace& ws, std::size_t at, Deltas& deltas) {
    // The active tab is held by id, not by position, so a tab that closes elsewhere in the list
    // leaves it valid and nothing is announced.
    if (ws.active_tab && tab_index(ws, *ws.active_tab)) return;
    // This check must come before the index below: with no tabs, `size() - 1` would wrap around.
    // The mark is cleared without an `ActiveTabChanged`, since that delta names a tab.
    if (ws.tabs.empty()) {
        ws.active_tab.reset();
        return;
    }
    // With tabs X, Y, Z and active Y closed at 1, the list is X, Z and min(1, 1) picks Z. With
    // active Z closed at 2, the list is X, Y and min(2, 1) picks Y.
    const TabId& next = ws.tabs[std::min(at, ws.tabs.size() - 1)].id;
    ws.active_tab = next;
    deltas.emplace_back(ws.id, delta::ActiveTabChanged{next});
}

// Takes an index the caller has just looked up; it must be in range. Pane records are left alone
// here, so a caller that closes a tab for good runs `drop_orphans` afterwards.
void close_tab_at(Workspace& ws, std::size_t at, Deltas& deltas) {
    // The id is copied out first because the erase below destroys or overwrites the tab it sits
    // in.
    TabId closed = ws.tabs[at].id;
    ws.tabs.erase(ws.tabs.begin() + static_cast<std::ptrdiff_t>(at));
    // `TabClosed` is collected before the repair, so a receiver sees the tab go before it hears
    // which one took over as active.
    deltas.emplace_back(ws.id, delta::TabClosed{closed});
    repair_active_tab(ws, at, deltas);
}

// Drops the records no tab shows any more; their ids, in record order.
std::vector<PaneId> drop_orphans(Machine& tree) {
    std::vector<PaneId> dropped = collect_orphan_panes(tree);
    if (dropped.empty()) return dropped;
    // A sorted copy serves the binary search, while `dropped` keeps record order for the caller.
    // Sorting `dropped` itself would change the order that callers return.
    std::vector<PaneId> sorted = dropped;
    std::sort(sorted.begin(), sorted.end());
    std::erase_if(tree.panes, [&](const PaneRecord& r) { return std::binary_search(sorted.begin(), sorted.end(), r.id); });
    return dropped;
}

// A new pane registered, and the tab of the pane it joins found. A lookup
// that fails takes the registration with it, as any failed edit does.
struct Arrival {
    // A copy of the record, so it can travel in a delta even after `tree.panes` is changed again,
    // as `pane_replace` does.
    PaneRecord record;
    // Points into the workspace's tab vector and is good only inside the same edit, while no tab
    // is added or removed.
    Tab* tab;
};

base::Result<Arrival> arrive(Machine& tree, PaneSeed seed, bool live, const WorkspaceId& workspace, PaneId beside,
                             std::string_view missing_suffix) {
    // Registration comes first and is not undone by hand when a later lookup fails: the error has
    // to leave the edit, which then discards the new record too. Callers must therefore pass it on
    // and not recover from it.
    LORV_TRY_VOID(register_pane(tree, std::move(seed), live));
    // Relies on `register_pane` having appended the new record at the end of the list.
    PaneRecord record = tree.panes.back();
    Workspace* ws = LORV_TRY(find_workspace(tree, workspace));
    auto at = tab_of(*ws, beside);
    if (!at)
        return base::fail(base::ErrorKind::NotFound,
                          fmt::format("workspace {} has no pane {}{}", workspace.to_string(), beside, missing_suffix));
    return Arrival{std::move(record), &ws->tabs[*at]};
}

// Callers test `std::isfinite` first, because a NaN compares false with both bounds and would come
// through the clamp unchanged.
float clamp_ratio(float ratio) { return std::clamp(ratio, kMinRatio, kMaxRatio); }

}  // namespace

// --- workspaces ------------------------------------------------------------------

base::Result<Workspace> MachineStore::workspace_create(std::optional<WorkspaceId> workspace, std::optional<std::string> name,
                                                       Except except) {
    // Filled inside the edit and returned after it, so the caller gets the same id and timestamp
    // that went into the tree. A failed edit returns early and `made` is never handed out.
    Workspace made;
    LORV_TRY_VOID(edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        // Checked before anything is added, so the list can reach `kMaxWorkspaces` but not pass
        // it.
        if (tree.workspaces.size() >= kMaxWorkspaces)
            return base::fail(base::ErrorKind::InvalidInput,
                              fmt::format("this machine already holds {} workspaces", kMaxWorkspaces));
        if (workspace && find_workspace(tree, *workspace))
            return base::fail(base::ErrorKind::InvalidInput, fmt::format("workspace {} already exists", workspace->to_string()));
        // Without a requested id, `made` keeps the one it was constructed with.
        if (workspace) made.id = *workspace;
        // The closure moves from its captures here, so it can be run only once per call; the same
        // holds for the other edits that move a name, group or seed.
        made.name = std::move(name);
        made.last_active = config::unix_now();
        tree.workspaces.push_back(made);
        deltas.emplace_back(made.id, delta::WorkspaceCreated{made});
        return {};
    }));
    return made;
}

base::Result<void> MachineStore::workspace_rename(const WorkspaceId& workspace, std::optional<std::string> name,
                                                  Except except) {
    return edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Workspace* ws = LORV_TRY(find_workspace(tree, workspace));
        // Copied into the tree first and moved into the delta second; the other way round would
        // store a moved-from name. An empty optional takes the name away.
        ws->name = name;
        deltas.emplace_back(ws->id, delta::WorkspaceRenamed{std::move(name)});
        return {};
    });
}

base::Result<std::vector<PaneId>> MachineStore::workspace_delete(const WorkspaceId& workspace, Except except) {
    std::vector<PaneId> dropped;
    LORV_TRY_VOID(edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Workspace* ws = LORV_TRY(find_workspace(tree, workspace));
        // Subtracting the start of the vector turns the pointer back into an index. After the
        // erase `ws` no longer refers to this workspace, which is why the delta below uses the
        // `workspace` argument.
        tree.workspaces.erase(tree.workspaces.begin() + (ws - tree.workspaces.data()));
        // Must follow the erase: only then do panes that were shown nowhere else count as orphans.
        dropped = drop_orphans(tree);
        deltas.emplace_back(workspace, delta::WorkspaceDeleted{});
        return {};
    }));
    return dropped;
}

base::Result<void> MachineStore::workspace_touch(const WorkspaceId& workspace, Except except) {
    // A touch is committed with `MarkDirty`, not `Write`, so a flusher has to exist to carry it to
    // disk later. It is started outside the edit because its fallback, when no thread can be
    // started, is an inline `flush` that takes the file and state locks.
    ensure_flusher();
    return edit(except, Commit::MarkDirty, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Workspace* ws = LORV_TRY(find_workspace(tree, workspace));
        ws->last_active = config::unix_now();
        deltas.emplace_back(ws->id, delta::WorkspaceTouched{ws->last_active});
        return {};
    });
}

base::Result<void> MachineStore::workspace_set_active_tab(const WorkspaceId& workspace, const TabId& tab, Except except) {
    return edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Workspace* ws = LORV_TRY(find_workspace(tree, workspace));
        // Keeps the rule that `active_tab` names a tab of its own workspace.
        if (!tab_index(*ws, tab)) return no_tab(workspace, tab);
        ws->active_tab = tab;
        deltas.emplace_back(ws->id, delta::ActiveTabChanged{tab});
        return {};
    });
}

// --- tabs -------------------------------------------------------------------------------

base::Result<Tab> MachineStore::tab_create(const WorkspaceId& workspace, std::optional<std::size_t> at, PaneSeed pane,
                                           std::optional<TabId> tab, Except except) {
    // The id is saved now because the seed is moved into `register_pane` later, while the new leaf
    // still needs it.
    const PaneId pane_id = pane.pane;
    const bool live = seed_is_live(pane_id);
    Tab made;
    LORV_TRY_VOID(edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        // A requested id must be unused in every workspace, not just the target one.
        if (tab)
            for (const auto& ws : tree.workspaces)
                if (tab_index(ws, *tab))
                    return base::fail(base::ErrorKind::InvalidInput, fmt::format("tab {} already exists", tab->to_string()));
        LORV_TRY_VOID(register_pane(tree, std::move(pane), live));
        Workspace* ws = LORV_TRY(find_workspace(tree, workspace));
        if (tab) made.id = *tab;
        made.root = PaneNode::leaf(pane_id);
        // The position is clamped to the end. With three tabs, a request for 7 gives 3, which
        // appends, and so does no request at all.
        std::size_t pos = std::min(at.value_or(ws->tabs.size()), ws->tabs.size());
        ws->tabs.insert(ws->tabs.begin() + static_cast<std::ptrdiff_t>(pos), made);
        ws->active_tab = made.id;
        // The delta carries the clamped position, and it precedes `ActiveTabChanged` so that the
        // tab is known before it is named as active.
        deltas.emplace_back(ws->id, delta::TabCreated{pos, made});
        deltas.emplace_back(ws->id, delta::ActiveTabChanged{made.id});
        return {};
    }));
    return made;
}

base::Result<void> MachineStore::tab_rename(const WorkspaceId& workspace, const TabId& tab, std::optional<std::string> name,
                                            Except except) {
    return edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Tab* t = LORV_TRY(find_tab(tree.workspaces, workspace, tab));
        // Copy to the tree, then move to the delta, in that order. `tab_set_group` does the same
        // with the group.
        t->name = name;
        deltas.emplace_back(workspace, delta::TabRenamed{tab, std::move(name)});
        return {};
    });
}

base::Result<void> MachineStore::tab_set_group(const WorkspaceId& workspace, const TabId& tab,
                                               std::optional<std::string> group, Except except) {
    return edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Tab* t = LORV_TRY(find_tab(tree.workspaces, workspace, tab));
        // An empty optional takes the tab out of its group.
        t->sidebar_group = group;
        deltas.emplace_back(workspace, delta::TabRegrouped{tab, std::move(group)});
        return {};
    });
}

base::Result<void> MachineStore::tab_move(const WorkspaceId& workspace, const TabId& tab, std::size_t to, Except except) {
    return edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Workspace* ws = LORV_TRY(find_workspace(tree, workspace));
        auto from = tab_index(*ws, tab);
        if (!from) return no_tab(workspace, tab);
        Tab moving = std::move(ws->tabs[*from]);
        ws->tabs.erase(ws->tabs.begin() + static_cast<std::ptrdiff_t>(*from));
        // `to` counts positions after the tab has been taken out. For tabs X, Y, Z, moving X to 2
        // leaves Y, Z and inserts at min(2, 2), giving Y, Z, X. The active tab needs no repair,
        // since it is held by id.
        std::size_t pos = std::min(to, ws->tabs.size());
        ws->tabs.insert(ws->tabs.begin() + static_cast<std::ptrdiff_t>(pos), std::move(moving));
        deltas.emplace_back(workspace, delta::TabMoved{tab, pos});
        return {};
    });
}

base::Result<std::vector<PaneId>> MachineStore::tab_close(const WorkspaceId& workspace, const TabId& tab, Except except) {
    // Holds the ids of the panes that no tab shows after the close; a pane still shown in another
    // tab is not among them.
    std::vector<PaneId> dropped;
    LORV_TRY_VOID(edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Workspace* ws = LORV_TRY(find_workspace(tree, workspace));
        auto at = tab_index(*ws, tab);
        if (!at) return no_tab(workspace, tab);
        close_tab_at(*ws, *at, deltas);
        dropped = drop_orphans(tree);
        return {};
    }));
    return dropped;
}

// --- panes -------------------------------------------------------------------------------

base::Result<void> MachineStore::pane_split(const WorkspaceId& workspace, PaneId pane, Axis axis, PaneSeed new_pane,
                                            bool first, float ratio, Except except) {
    if (!std::isfinite(ratio)) return bad_ratio();
    // Clamped before the edit, so the tree and the delta that carries the tab agree on the ratio.
    ratio = clamp_ratio(ratio);
    const PaneId new_id = new_pane.pane;
    const bool live = seed_is_live(new_id);
    return edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Arrival in = LORV_TRY(arrive(tree, std::move(new_pane), live, workspace, pane, " to split"));
        in.tab->root.split_leaf(pane, new_id, axis, ratio, first);
        // The depth is known only once the leaf has been split. A refusal here also takes back the
        // split and the pane that `arrive` registered.
        LORV_TRY_VOID(check_depth(*in.tab));
        deltas.emplace_back(workspace, delta::TabRestructured{*in.tab, std::move(in.record)});
        return {};
    });
}

base::Result<std::vector<PaneId>> MachineStore::pane_close(const WorkspaceId& workspace, PaneId pane, Except except) {
    std::vector<PaneId> dropped;
    LORV_TRY_VOID(edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Workspace* ws = LORV_TRY(find_workspace(tree, workspace));
        auto at = tab_of(*ws, pane);
        if (!at) return no_pane(workspace, pane);
        // A tab always needs a pane, so when the pane is the whole tree the tab itself is closed.
        // Otherwise the tab stays and its new shape is announced.
        if (ws->tabs[*at].root.remove_leaf(pane) == LeafRemoval::OnlyLeaf)
            close_tab_at(*ws, *at, deltas);
        else
            deltas.emplace_back(workspace, delta::TabRestructured{ws->tabs[*at], std::nullopt});
        // Only now is it decided whether the pane's record goes: if a different tab shows the same
        // pane, the record stays and the returned list does not name it.
        dropped = drop_orphans(tree);
        return {};
    }));
    return dropped;
}

base::Result<void> MachineStore::pane_replace(const WorkspaceId& workspace, PaneId old_pane, PaneSeed new_pane,
                                              Except except) {
    const PaneId new_id = new_pane.pane;
    const bool live = seed_is_live(new_id);
    return edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Arrival in = LORV_TRY(arrive(tree, std::move(new_pane), live, workspace, old_pane, ""));
        // Swaps the id in place, so the splits around the pane keep their axis and ratio and no
        // depth check is needed.
        in.tab->root.replace_leaf(old_pane, new_id);
        // The erase shifts `tree.panes`, but `in.record` is a copy and `in.tab` points into the
        // workspaces, so both stay usable.
        std::erase_if(tree.panes, [&](const PaneRecord& r) { return r.id == old_pane; });
        deltas.emplace_back(workspace, delta::TabRestructured{*in.tab, std::move(in.record)});
        return {};
    });
}

base::Result<void> MachineStore::pane_set_ratio(const WorkspaceId& workspace, const TabId& tab,
                                                const std::vector<Side>& path, float ratio, Except except) {
    if (!std::isfinite(ratio)) return bad_ratio();
    ratio = clamp_ratio(ratio);
    return edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Tab* t = LORV_TRY(find_tab(tree.workspaces, workspace, tab));
        // The path starts at the root, and an empty path means the root split itself. The path A,
        // B goes to the root's `a` child and then to that split's `b` child, whose ratio is set.
        PaneNode::Split* split = t->root.as_split();
        for (Side side : path) {
            // A null here means the path has run into a leaf, for example after the tab was
            // restructured since the caller read it. The check after the loop turns that into an
            // error.
            if (!split) break;
            split = (side == Side::A ? *split->a : *split->b).as_split();
        }
        if (!split)
            return base::fail(base::ErrorKind::InvalidInput,
                              fmt::format("tab {} has no split at that path any more", tab.to_string()));
        split->ratio = ratio;
        deltas.emplace_back(workspace, delta::RatioChanged{tab, path, ratio});
        return {};
    });
}

base::Result<void> MachineStore::pane_move(const WorkspaceId& workspace, PaneId pane, PaneId to, Axis axis, bool first,
                                           Except except) {
    // Needed for the steps below: taking the pane out would also take out the destination it is to
    // be split beside.
    if (pane == to) return base::fail(base::ErrorKind::InvalidInput, "a pane cannot be moved next to itself");
    return edit(except, Commit::Write, [&](Machine& tree, Deltas& deltas) -> base::Result<void> {
        Workspace* ws = LORV_TRY(find_workspace(tree, workspace));
        auto from = tab_of(*ws, pane);
        if (!from) return no_pane(workspace, pane);
        // Both panes are looked up before anything is removed. Since `pane` and `to` differ, the
        // removal cannot take `to` with it, so the second lookup below finds it. If the source tab
        // 0 held only `pane` and `to` was in tab 1, `to` is in tab 0 afterwards.
        if (!tab_of(*ws, to)) return no_pane(workspace, to);
        if (ws->tabs[*from].root.remove_leaf(pane) == LeafRemoval::OnlyLeaf)
            close_tab_at(*ws, *from, deltas);
        else
            deltas.emplace_back(workspace, delta::TabRestructured{ws->tabs[*from], std::nullopt});
        // The source tab's removal may have shifted the destination.
        Tab& dest = ws->tabs[*tab_of(*ws, to)];
        // The pane keeps its id and its record, so there is nothing to register and no orphan to
        // drop. The new split starts out even.
        dest.root.split_leaf(to, pane, axis, 0.5f, first);
        // Measured after the removal, so a move inside one tab is judged by its final shape. A
        // refusal also undoes the removal and a closed source tab.
        LORV_TRY_VOID(check_depth(dest));
        deltas.emplace_back(workspace, delta::TabRestructured{dest, std::nullopt});
        return {};
    });
}

}  // namespace lorv_core::layout::machine
