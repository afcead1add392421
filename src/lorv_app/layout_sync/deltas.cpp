// Changes of a workspace's tree made elsewhere, applied to the mirror and
// to the window that shows the workspace. When either side cannot apply a
// delta cleanly the window starts over from the machine's tree.

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/layout/machine.hpp"

namespace lorv_app::layout_sync {

namespace {

namespace log = lorv_core::base::log;
namespace d = machine::delta;
namespace msg = lorv_app::i18n::msg;

// Walks from the root, one child per path entry, and gives the split the path ends at. Null means
// the path ran through a leaf or ended on one. An empty path gives the root if it is a split.
machine::PaneNode* follow(machine::PaneNode& root, const std::vector<machine::Side>& path) {
    machine::PaneNode* node = &root;
    for (auto side : path) {
        auto* s = node->as_split();
        if (!s) return nullptr;
        node = side == machine::Side::A ? &*s->a : &*s->b;
    }
    return node->as_split() ? node : nullptr;
}

}  // namespace

// Returns false when the delta names a tab or split the mirror does not hold. on_layout_delta
// takes that as a sign that the copies have drifted apart and pulls the tree again.
bool apply_to_mirror(WsMirror& m, const machine::LayoutDelta& delta) {
    if (const auto* x = std::get_if<d::ActiveTabChanged>(&delta)) {
        m.active_tab = x->tab;
        return true;
    }
    if (const auto* x = std::get_if<d::TabCreated>(&delta)) {
        // Removing a tab of the same id first keeps ids unique if the creation arrives twice. The
        // position is clamped to the list as it stands after that removal: with 3 tabs, a position
        // of 5 appends.
        std::erase_if(m.tabs, [&](const machine::Tab& t) { return t.id == x->tab.id; });
        m.tabs.insert(m.tabs.begin() + std::ptrdiff_t(std::min(x->at, m.tabs.size())), x->tab);
        return true;
    }
    if (const auto* x = std::get_if<d::TabClosed>(&delta)) {
        const auto removed = std::erase_if(m.tabs, [&](const machine::Tab& t) { return t.id == x->tab; });
        if (m.tabs.empty()) m.active_tab.reset();
        return removed > 0;
    }
    if (const auto* x = std::get_if<d::TabRenamed>(&delta)) {
        auto* t = m.find(x->tab);
        if (t) t->name = x->name;
        return t != nullptr;
    }
    if (const auto* x = std::get_if<d::TabRegrouped>(&delta)) {
        auto* t = m.find(x->tab);
        if (t) t->sidebar_group = x->group;
        return t != nullptr;
    }
    if (const auto* x = std::get_if<d::TabMoved>(&delta)) {
        auto i = m.index_of(x->tab);
        if (!i) return false;
        machine::Tab tab = std::move(m.tabs[*i]);
        m.tabs.erase(m.tabs.begin() + std::ptrdiff_t(*i));
        // The target position counts in the list without the moved tab. With tabs A, B, C, moving
        // A to 1 leaves B, C and then gives B, A, C.
        m.tabs.insert(m.tabs.begin() + std::ptrdiff_t(std::min(x->to, m.tabs.size())), std::move(tab));
        return true;
    }
    if (const auto* x = std::get_if<d::TabRestructured>(&delta)) {
        // The tab is updated where it stands, so a restructure never changes the tab order.
        auto* t = m.find(x->tab.id);
        if (!t) return false;
        t->name = x->tab.name;
        t->sidebar_group = x->tab.sidebar_group;
        t->root = x->tab.root;
        return true;
    }
    if (const auto* x = std::get_if<d::RatioChanged>(&delta)) {
        auto* t = m.find(x->tab);
        if (!t) return false;
        auto* node = follow(t->root, x->path);
        if (!node) return false;
        node->as_split()->ratio = x->ratio;
        return true;
    }
    // Kinds not handled above, such as a workspace rename, change nothing in this mirror and must
    // count as applied, or each would trigger a pull.
    return true;
}

void on_preempted(App& app, const WorkspaceId& ws) {
    WsState* st = find_state(app, ws);
    if (!st) return;
    st->drop_mirror(false, false);
    st->unsent.clear();
    st->informed = false;
    // A pull or retry timer still under way compares its generation with this one and drops its
    // result, so it cannot bring the mirror back.
    ++st->generation;
}

void on_layout_delta(App& app, const WorkspaceId& ws, const machine::LayoutDelta& delta) {
    if (SyncEnv::of(app).is_preempted(app, ws)) return on_preempted(app, ws);
    if (std::holds_alternative<d::WorkspaceDeleted>(delta)) {
        if (auto window = window_for(app, ws)) {
            log::info(kLog, "workspace {} was deleted on its machine while a window still had it open; putting it back "
                            "under the same id",
                      ws.to_string());
            // Never silently: the window says what happened.
            window->notify(app, std::string(lorv_app::i18n::t(msg::WorkspaceDeletedElsewhere)));
            // Not a resync: the pull creates the missing workspace with an empty tree, and
            // settle_hydration then pushes the window's own tabs into it.
            hydrate_with(app, ws, false, tabs_on_screen(app, ws));
        } else {
            log::info(kLog, "workspace {} was deleted on its machine; forgetting it here too", ws.to_string());
            forget(app, ws);
            SyncEnv::of(app).forget_workspace(app, ws);
        }
        return;
    }
    if (const auto* renamed = std::get_if<d::WorkspaceRenamed>(&delta))
        MachineMirrors::note_workspace_name(app, host_of(app, ws), tree_workspace_id(app, ws), renamed->name);
    WsState* st = find_state(app, ws);
    // Without a mirror there is nothing to apply the delta to, and the window is left alone as
    // well.
    if (!st || !st->mirror) return;
    const bool mirror_ok = apply_to_mirror(*st->mirror, delta);
    auto window = window_for(app, ws);
    // The window gets the delta even when the mirror refused it. A workspace without a window
    // counts as applied.
    const bool window_ok = !window || window->apply_delta(app, delta);
    if (window) window->refresh(app);
    if (mirror_ok && window_ok) {
        if (window) sync_window(app, *window);
        return;
    }
    log::info(kLog, "workspace {}: delta {} did not apply cleanly; re-pulling the tree", ws.to_string(),
              machine::debug_string(delta));
    resync_window_from_tree(app, ws);
}

}  // namespace lorv_app::layout_sync
