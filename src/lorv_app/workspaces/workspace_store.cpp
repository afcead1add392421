/*
 * Keeps the records of windows and workspaces in one global and changes them in place. The methods
 * that edit records get them through try_store, which also arranges for observers to be told, and
 * finish with ViewsWriter::now, so the file matches memory when they return. Lookups go through
 * read and announce nothing. Without a store, edits do nothing and the two claims still hand out a
 * fresh id.
 */
#include "lorv_app/workspaces/workspace_store.hpp"

#include <algorithm>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/workspaces/views_writer.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_app::workspaces {

namespace {

using lorv::ui::App;
using lorv_core::config::session::RouteSnapshot;
namespace base_text = lorv_core::base::text;

std::uint64_t now() { return lorv_core::config::unix_now(); }

// The pointer leads into the vector, so it holds only until the next record is added or erased.
WindowView* find(WindowViews& v, const WorkspaceId& id) {
    auto it = std::ranges::find_if(v.views, [&](const WindowView& w) { return w.id == id; });
    return it == v.views.end() ? nullptr : &*it;
}

// Remote records are matched by machine and by the workspace's id there, which is separate from
// the record's own local id.
WindowView* find_remote(WindowViews& v, const RemoteTarget& target, const WorkspaceId& workspace) {
    auto it = std::ranges::find_if(v.views, [&](const WindowView& w) {
        return w.host && w.host->target == target && w.host->workspace == workspace;
    });
    return it == v.views.end() ? nullptr : &*it;
}

// The snapshot of the saved profile a target names, when it still exists.
std::optional<RouteSnapshot> profile_snapshot(App& app, const RemoteTarget& target) {
    auto* profile = std::get_if<RemoteTarget::Profile>(&target.kind);
    auto* config = app.try_global<config::Config>();
    if (!profile || !config) return std::nullopt;
    for (const auto& p : config->ssh_profiles)
        if (p.id == profile->id) return RouteSnapshot::of_profile(p);
    return std::nullopt;
}

}  // namespace

void WorkspaceStore::install(App& app, std::optional<WindowViews> loaded) {
    WorkspaceStore store;
    if (loaded) store.views = std::move(*loaded);
    // Installing again replaces the records but keeps the hint source that was set earlier.
    if (auto* old = app.try_global<WorkspaceStore>()) store.display_hint = old->display_hint;
    app.set_global(std::move(store));
}

void WorkspaceStore::set_display_hints(App& app, DisplayHintSource source) {
    if (auto* store = app.try_global<WorkspaceStore>()) store->display_hint = std::move(source);
}

const WindowViews* WorkspaceStore::read(App& app) {
    auto* store = app.try_global<WorkspaceStore>();
    return store ? &store->views : nullptr;
}

WindowViews* WorkspaceStore::try_store(App& app) {
    auto* store = app.try_global<WorkspaceStore>();
    if (!store) return nullptr;
    // Callers edit through a plain pointer after this returns, which notifies nobody. The deferred
    // update changes nothing itself: it exists to wake the observers once the edits are done.
    app.defer([](App& a) { a.update_global<WorkspaceStore>([](WorkspaceStore&, App&) {}); });
    return &store->views;
}

WorkspaceId WorkspaceStore::claim(App& app, std::optional<WorkspaceId> id) {
    auto* v = try_store(app);
    if (!v) return WorkspaceId::new_v4();
    WindowView* record = id ? find(*v, *id) : nullptr;
    // An id without a record gets a new local record under that same id; without an id, the new
    // record keeps its own. The pointer is taken after push_back, which may move the vector.
    if (!record) {
        v->views.push_back(WindowView::new_local());
        record = &v->views.back();
        if (id) record->id = *id;
    }
    record->open = true;
    // From now on sync_remote leaves this record's last_active alone.
    record->synced = false;
    record->last_active = now();
    v->active = record->id;
    ViewsWriter::now(app);
    return record->id;
}

WorkspaceId WorkspaceStore::claim_remote(App& app, RemoteRef ref) {
    // A saved profile that still exists gives the newer route and wins over the one passed in;
    // otherwise ref.via stays as it was.
    if (auto snapshot = profile_snapshot(app, ref.target)) ref.via = std::move(snapshot);
    auto* v = try_store(app);
    if (!v) return WorkspaceId::new_v4();
    if (WindowView* record = find_remote(*v, ref.target, ref.workspace)) {
        // An existing record keeps its route when no new one is known. Its open flag is not
        // touched here; claim is what sets it.
        if (ref.via) record->host->via = std::move(ref.via);
        record->synced = false;
        ViewsWriter::now(app);
        return record->id;
    }
    v->views.push_back(WindowView::on_remote(std::move(ref)));
    ViewsWriter::now(app);
    return v->views.back().id;
}

// Mirrors one machine's list into closed records. Say A is open, B and C are closed, and the list
// holds B and D: B is updated, D is added as closed, C is erased, and A stays although it is not
// listed. An empty list therefore erases all closed records of this target.
void WorkspaceStore::sync_remote(App& app, const RemoteTarget& target, const std::vector<RemoteWorkspace>& list) {
    auto via = profile_snapshot(app, target);
    auto* v = try_store(app);
    if (!v) return;
    for (const auto& listed : list) {
        auto trimmed = base_text::trim(listed.name);
        std::optional<std::string> label = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
        if (WindowView* record = find_remote(*v, target, listed.id)) {
            if (record->open) continue;
            // A blank name in the list does not wipe a label that is already there.
            if (label) record->label = std::move(label);
            if (record->synced) record->last_active = listed.last_active;
            continue;
        }
        WindowView record = WindowView::on_remote(RemoteRef{target, listed.id, via});
        record.open = false;
        record.synced = true;
        record.label = std::move(label);
        record.last_active = listed.last_active;
        v->views.push_back(std::move(record));
    }
    std::erase_if(v->views, [&](const WindowView& w) {
        return w.host && w.host->target == target && !w.open &&
               std::ranges::none_of(list, [&](const RemoteWorkspace& l) { return l.id == w.host->workspace; });
    });
    ViewsWriter::now(app);
}

void WorkspaceStore::close_window(App& app, const WorkspaceId& id) {
    std::optional<DisplayHint> hint;
    auto* store = app.try_global<WorkspaceStore>();
    // The hint source receives the app and could change the records, so the record is looked up
    // again below and not kept across the call.
    if (store && store->display_hint)
        if (WindowView* record = find(store->views, id)) hint = store->display_hint(app, *record);
    auto* v = try_store(app);
    if (!v) return;
    if (WindowView* record = find(*v, id)) {
        record->open = false;
        record->last_active = now();
        if (hint) {
            record->label = std::move(hint->name);
            record->subject = std::move(hint->subject);
        }
    }
    ViewsWriter::now(app);
}

void WorkspaceStore::remove(App& app, const WorkspaceId& id) {
    auto* v = try_store(app);
    if (!v) return;
    std::erase_if(v->views, [&](const WindowView& w) { return w.id == id; });
    // The active id must not go on naming a record that is gone.
    if (v->active == id) v->active.reset();
    ViewsWriter::now(app);
}

std::uint64_t WorkspaceStore::host_of(App& app, const WorkspaceId& id) {
    auto ref = remote_ref(app, id);
    return ref ? ref->target.host_id().value : 0;
}

std::optional<RemoteRef> WorkspaceStore::remote_ref(App& app, const WorkspaceId& id) {
    const WindowViews* v = read(app);
    if (!v) return std::nullopt;
    auto it = std::ranges::find_if(v->views, [&](const WindowView& w) { return w.id == id; });
    if (it == v->views.end()) return std::nullopt;
    return it->host;
}

}  // namespace lorv_app::workspaces
