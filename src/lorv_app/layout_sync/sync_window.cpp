// A window's edits pushed to its workspace's machine: the window is compared
// with the mirror, and the differences are applied to the mirror and queued
// as tree operations.

#include <algorithm>

#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/reconcile.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::layout_sync {

namespace {

namespace log = lorv_core::base::log;
namespace req = control::req;
using machine::PaneNode;

bool has(const std::vector<TabId>& ids, const TabId& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// A window tab rebuilt under a new id takes back the id its machine knows
// it by: that of the first mirror tab no window tab has that holds one of
// its panes. An id is taken the moment a tab claims it. True when a tab
// changed its id.
bool reidentify(App& app, SyncedWindow& window, const WsMirror& mirror) {
    // Starting from the window's own ids keeps a mirror tab that is already shown from being
    // claimed by a second window tab.
    std::vector<TabId> taken = window.tab_ids();
    bool changed = false;
    for (auto& tab : window.tabs) {
        if (mirror.index_of(tab.id)) continue;
        std::vector<PaneId> panes;
        for (const auto& slot : tab.tree.leaves())
            if (slot.is_terminal())
                if (auto p = slot.pane_id(app)) panes.push_back(*p);
        for (const auto& m : mirror.tabs) {
            if (has(taken, m.id)) continue;
            // A tab without terminal panes matches nothing here and keeps the id it has.
            if (std::any_of(panes.begin(), panes.end(), [&](PaneId p) { return m.root.contains(p); })) {
                tab.id = m.id;
                taken.push_back(m.id);
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// The first mirror tab whose tree contains the pane. The index holds only until a tab is erased or
// inserted.
std::optional<std::size_t> tab_holding(const WsMirror& mirror, PaneId p) {
    for (std::size_t i = 0; i < mirror.tabs.size(); ++i)
        if (mirror.tabs[i].root.contains(p)) return i;
    return std::nullopt;
}

// One pane to move: `moving` goes beside `anchor` in a new split along `axis`, on the first side
// when `first` is true.
struct Migration {
    PaneId moving = 0, anchor = 0;
    machine::Axis axis = machine::Axis::Horizontal;
    bool first = false;
};

// Searches a desired tree from the top for a split that has a pane of mirror tab `t` on one side
// and, on the other, only panes that other mirror tabs hold. That is a place a single pane_move
// can produce.
std::optional<Migration> arrival_site(const PaneNode& n, const WsMirror& mirror, std::size_t t) {
    const auto* s = n.as_split();
    if (!s) return std::nullopt;
    auto elsewhere = [&](const PaneNode& side) {
        for (PaneId p : side.pane_ids()) {
            auto at = tab_holding(mirror, p);
            // A pane in no mirror tab is new, and one in `t` has already arrived; either rules
            // this side out.
            if (!at || *at == t) return false;
        }
        return true;
    };
    // Only the front pane of the arriving side moves. For a desired 1 | (2 | 3) with 2 and 3
    // elsewhere, the first search moves 2 beside 1; the next finds 2 in `t`, descends, and moves 3
    // beside 2.
    if (const auto* l = s->a->as_leaf(); l && mirror.tabs[t].root.contains(l->pane) && elsewhere(*s->b))
        return Migration{s->b->pane_ids().front(), l->pane, s->axis, false};
    if (const auto* l = s->b->as_leaf(); l && mirror.tabs[t].root.contains(l->pane) && elsewhere(*s->a))
        return Migration{s->a->pane_ids().front(), l->pane, s->axis, true};
    if (auto m = arrival_site(*s->a, mirror, t)) return m;
    return arrival_site(*s->b, mirror, t);
}

// Panes the user moved from one tab into another, one pane_move each.
void migrate(const WorkspaceId& ws, WsMirror& mirror, const std::vector<DesiredTab>& desired, Ops& ops) {
    // One move per pass, then the search starts over: a move may erase a tab and shift the
    // indexes, and it may open the place for the next pane. It ends when no desired tab has an
    // arrival left.
    for (bool again = true; again;) {
        again = false;
        for (const auto& d : desired) {
            auto t = mirror.index_of(d.id);
            if (!t) continue;
            auto m = arrival_site(d.root.to_pane_node(), mirror, *t);
            if (!m) continue;
            auto from = tab_holding(mirror, m->moving);
            auto to = tab_holding(mirror, m->anchor);
            if (!from || !to) return;
            // The pane is added at its target before it leaves its source, so a refused split
            // leaves the source tab whole and queues nothing for this move. The new split starts
            // even, and PaneMove carries no ratio.
            if (!mirror.tabs[*to].root.split_leaf(m->anchor, m->moving, m->axis, 0.5f, m->first)) return;
            // A tab whose only pane moved away is dropped from the mirror without a TabClose; the
            // PaneMove alone stands for both changes.
            if (mirror.tabs[*from].root.remove_leaf(m->moving) == machine::LeafRemoval::OnlyLeaf) {
                mirror.tabs.erase(mirror.tabs.begin() + std::ptrdiff_t(*from));
                mirror.fix_active(*from);
            }
            ops.push_back(req::PaneMove{ws, m->moving, m->anchor, m->axis, m->first});
            again = true;
            break;
        }
    }
}

// The pane records of the desired panes, live when a terminal of the window
// shows them.
std::vector<machine::PaneRecord> seeded_records(App& app, const SyncedWindow& window,
                                                const std::vector<DesiredTab>& desired) {
    std::vector<PaneId> shown;
    for (const auto& tab : window.tabs)
        for (const auto& slot : tab.tree.leaves())
            if (slot.is_terminal())
                if (auto p = slot.pane_id(app)) shown.push_back(*p);
    std::vector<machine::PaneRecord> out;
    for (const auto& d : desired) {
        std::vector<const machine::PaneSeed*> seeds;
        d.root.leaves(seeds);
        for (const auto* seed : seeds) {
            machine::PaneRecord r;
            r.id = seed->pane;
            r.cwd = seed->cwd;
            r.agent = seed->agent;
            r.shell = seed->shell;
            r.live = std::find(shown.begin(), shown.end(), seed->pane) != shown.end();
            out.push_back(std::move(r));
        }
    }
    return out;
}

}  // namespace

// Settles an owed hydration, reads the window into desired tabs, then brings the mirror to them
// step by step: moves, closes, edits, new tabs, order, active tab. Each step changes the mirror as
// it queues its operation, so the next one compares against the result of those before it.
void sync_window(App& app, SyncedWindow& window) {
    window.read_window(app);
    const WorkspaceId ws = window.workspace;
    // Returns with the record untouched, so an owed hydration stays owed while the workspace is
    // preempted.
    if (SyncEnv::of(app).is_preempted(app, ws)) return;

    // An owed hydration is carried out first, unless it is a resync and the
    // user has opened a tab since it was asked for: the window then wins.
    if (WsState* st = find_state(app, ws); st && st->rehydration_owed) {
        const bool resync = *std::exchange(st->rehydration_owed, std::nullopt);
        const auto ids = window.tab_ids();
        const bool all_seen =
            std::all_of(ids.begin(), ids.end(), [&](const TabId& id) { return has(st->screen_at_pull, id); });
        // With `resync` false the hydration goes ahead whatever is on screen. For a resync asked
        // with tabs A and B on screen, A alone still hydrates, while A, B and C does not: the
        // attempts restart at zero and the window is pushed instead.
        if (all_seen || !resync) return hydrate_with(app, ws, resync, ids);
        st->attempts = 0;
    }
    // Done before the comparison, which matches tabs by id alone: a rebuilt tab left under its new
    // id would count as one tab closed and another created.
    if (WsState* st = find_state(app, ws); st && st->mirror && reidentify(app, window, *st->mirror)) window.refresh(app);

    std::vector<DesiredTab> desired;
    std::vector<TabId> skip;
    std::optional<TabId> desired_active;
    for (std::size_t i = 0; i < window.tabs.size(); ++i) {
        const auto& tab = window.tabs[i];
        auto root = desired_node(tab.tree, app);
        if (!root) {
            // A tab that gives no desired tree is not pushed, but its id protects its mirror tab
            // from being closed below.
            skip.push_back(tab.id);
            continue;
        }
        desired.push_back(DesiredTab{tab.title, tab.group, std::move(*root), tab.id});
        if (i == window.active) desired_active = tab.id;
    }

    const WorkspaceId tree_ws = tree_workspace_id(app, ws);
    WsState& st = get_or_insert(app, ws);
    // There is nothing to compare with yet, so the push is noted for the end of the pull.
    // `pulling` is set before the pull starts, and later edits then do not start a second one.
    if (!st.mirror) {
        st.finish_after_pull = true;
        if (!st.pulling) {
            st.pulling = true;
            start_prime(app, ws);
        }
        return;
    }
    WsMirror& mirror = *st.mirror;
    // Held tabs are mirror tabs that must not be closed though the window lacks them. An id the
    // mirror has lost protects nothing and, left in `skip`, would keep blocking the reordering
    // below.
    std::erase_if(st.held, [&](const TabId& id) { return !mirror.index_of(id); });
    skip.insert(skip.end(), st.held.begin(), st.held.end());
    // A window not yet informed may only edit tabs it shares with the mirror and append new ones;
    // moves, closes, reordering and the active tab wait until it is.
    const bool informed = st.informed;
    Ops ops;

    // Must come before the closing loop: a tab merged into another is no longer desired, and
    // closing it first would take its panes out of the mirror before they could be moved.
    if (informed && !desired.empty() && !mirror.tabs.empty()) migrate(tree_ws, mirror, desired, ops);
    if (informed)
        for (std::size_t i = 0; i < mirror.tabs.size();) {
            // Copied because the erase below destroys the tab it comes from.
            const TabId id = mirror.tabs[i].id;
            const bool wanted = std::any_of(desired.begin(), desired.end(), [&](const DesiredTab& d) { return d.id == id; });
            if (wanted || has(skip, id)) {
                ++i;
                continue;
            }
            mirror.tabs.erase(mirror.tabs.begin() + std::ptrdiff_t(i));
            mirror.fix_active(i);
            ops.push_back(req::TabClose{tree_ws, id});
        }
    for (const auto& d : desired)
        if (auto t = mirror.index_of(d.id)) reconcile_tab(tree_ws, mirror, *t, d, ops);
    for (std::size_t i = 0; i < desired.size(); ++i)
        if (!mirror.index_of(desired[i].id)) create_tab(tree_ws, mirror, informed ? i : mirror.tabs.size(), desired[i], ops);
    // Places can be compared only when the mirror holds no tab outside `desired`, so any skipped
    // tab prevents this. Going upward settles one place at a time: mirror b, c, a against desired
    // a, b, c needs a single move of a to 0.
    if (informed && skip.empty()) {
        for (std::size_t i = 0; i < desired.size(); ++i) {
            auto j = mirror.index_of(desired[i].id);
            if (!j || *j == i) continue;
            machine::Tab moved = std::move(mirror.tabs[*j]);
            mirror.tabs.erase(mirror.tabs.begin() + std::ptrdiff_t(*j));
            mirror.tabs.insert(mirror.tabs.begin() + std::ptrdiff_t(std::min(i, mirror.tabs.size())), std::move(moved));
            ops.push_back(req::TabMove{tree_ws, desired[i].id, i});
        }
        if (desired_active && mirror.active_tab != desired_active && mirror.index_of(*desired_active)) {
            mirror.active_tab = desired_active;
            ops.push_back(req::WorkspaceSetActiveTab{tree_ws, *desired_active});
        }
    }
    if (ops.empty()) return;
    log::debug(kLog, "workspace {}: {} tree operation(s) decided", ws.to_string(), ops.size());
    const HostId host = host_of(app, ws);
    MachineMirrors::note_synced_workspace(app, host, tree_ws, mirror.tabs, mirror.active_tab);
    // Queued behind operations still waiting, since these were decided against the mirror as the
    // earlier ones leave it.
    for (auto& op : ops) st.unsent.push_back(std::move(op));
    MachineMirrors::note_seeded_panes(app, host, seeded_records(app, window, desired));
    pump(app, ws);
}

}  // namespace lorv_app::layout_sync
