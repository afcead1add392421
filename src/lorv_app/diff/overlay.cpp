/*
 * Opens, closes and refreshes the diff overlay of the active tab, and carries its probes from
 * request to landing. A request marks the overlay as probing and hands the reading to a detached
 * job; the result lands in the tabs of the registered windows that show the same host, repository
 * and source, not only where it was asked for. The DiffProbes global is shared by all of them, so
 * that one comparison has one probe running at a time. Whether a shown diff is stale is judged by
 * the repository's epoch kept in the overlay, and for a head diff also by the cached git status.
 */
#include "lorv_app/diff/overlay.hpp"

#include <map>
#include <set>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/diff/overlay_view.hpp"
#include "lorv_app/diff/probe.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::diff {

namespace {

namespace log = lorv_core::base::log;
namespace registry = lorv_app::hosts;
using lorv::ui::Entity;
using lorv::ui::WeakEntity;
using ProbeKey = std::pair<std::uint64_t, std::string>;
constexpr std::string_view kLog = "lorv_app::diff";

// Probes running now, those asked for again while they ran, and the files
// of each comparison the user asked to see whole.
struct DiffProbes {
    std::set<ProbeKey> in_flight;
    std::set<ProbeKey> rerun;
    // Nothing takes entries out, so an overlay closed and opened again on the same comparison
    // still gets these files whole.
    std::map<ProbeKey, std::vector<std::string>> whole;
};


DiffProbes& probes(App& app) {
    if (!app.has_global<DiffProbes>()) app.set_global(DiffProbes{});
    return *app.try_global<DiffProbes>();
}

std::shared_ptr<lorv_core::host::Host> host_of(App& app, HostId id) {
    const auto* hosts = app.try_global<std::optional<registry::HostRegistry>>();
    return registry::HostRegistry::lookup(hosts ? *hosts : std::optional<registry::HostRegistry>{}, id);
}

// A landing can run after the application is gone; the token has then expired, and the null tells
// the landing to stop.
App* app_of(const std::weak_ptr<App*>& token) {
    auto t = token.lock();
    return t ? *t : nullptr;
}

// The window states to land in: the one that asked, then every registered one.
std::vector<WeakEntity<LorvApp>> landing_states(App& app, const WeakEntity<LorvApp>& asked) {
    std::vector<WeakEntity<LorvApp>> out{asked};
    std::set<lorv::ui::EntityId> seen;
    // The asking state is usually registered too; its id is noted first so that the loop does not
    // list it a second time.
    if (auto e = asked.upgrade()) seen.insert(e->id());
    for (const auto& entry : lorv_app::window::model::WindowRegistry::entries(app))
        if (auto e = entry.app.upgrade(); e && seen.insert(e->id()).second) out.push_back(entry.app);
    return out;
}

// Untracked files are not in `files`, so they add nothing to either total.
std::pair<std::uint32_t, std::uint32_t> sums(const DiffSnapshot& snap) {
    std::uint32_t added = 0, removed = 0;
    for (const auto& f : snap.files) {
        added += f.additions;
        removed += f.deletions;
    }
    return {added, removed};
}

// A head diff that read the whole tree gives the tabs' counters; true when
// the cache entry changed.
bool reconcile_status_cache(App& app, HostId host, const DiffSnapshot& snap) {
    using terminal::view::GitStatusCache;
    auto* cache = app.try_global<GitStatusCache>();
    if (!cache || snap.failed) return false;
    const auto* entry = cache->status_by_repo.get(host, snap.root);
    // Only an entry already in the cache is corrected; a repository without one gets none from
    // here.
    if (!entry) return false;
    lorv_core::git::GitStatus next = *entry;
    next.branch = snap.branch;
    // Only a head diff's sums mean the same as the cached counters; a staged diff's, for instance,
    // would leave out unstaged lines.
    if (std::holds_alternative<gd::DiffSource::Head>(snap.source.value)) std::tie(next.added, next.deleted) = sums(snap);
    // Writing the cache wakes its observer from install_window_hooks, which looks at every
    // window's overlay again, so an equal entry is not written.
    if (next == *entry) return false;
    app.update_global<GitStatusCache>([&](GitStatusCache& c, App&) { c.status_by_repo.insert(host, snap.root, next); });
    return true;
}

// Declared ahead because the two call each other: a probe's landing may start the next probe of
// the same key.
void land_probe(App& app, const WeakEntity<LorvApp>& asked, HostId host, const std::string& repo,
                const gd::DiffSource& source, ProbeOutcome outcome);

// Starts a probe unless one with the same key is running. In that case the request is only noted,
// and however many arrive meanwhile, the landing starts a single further probe for them.
void spawn_probe_for(App& app, const WeakEntity<LorvApp>& asked, std::shared_ptr<lorv_core::host::Host> host,
                     const std::string& repo, const gd::DiffSource& source) {
    const HostId id = host->id();
    const ProbeKey key = probe_key(id, repo, source);
    auto& p = probes(app);
    if (p.in_flight.contains(key)) {
        p.rerun.insert(key);
        return;
    }
    p.in_flight.insert(key);
    // A copy, as the list may grow while the probe runs. Files added later are read by the rerun,
    // which takes its own copy.
    auto whole = p.whole.contains(key) ? p.whole[key] : std::vector<std::string>{};
    // The landing is the application's: it reaches every tab that shows
    // the same comparison, whatever became of the window that asked.
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(app),
        [host, repo, source, whole = std::move(whole)] { return run_diff_probe(*host, repo, source, whole); },
        [token = app.token(), asked, id, repo, source](lorv_core::base::Result<ProbeOutcome> result) {
            App* a = app_of(token);
            if (!a) return;
            ProbeOutcome outcome;
            // An error of the job itself is turned into a failed outcome, so that land_probe still
            // runs and frees the key; otherwise the key would stay in flight and later requests
            // would only be noted.
            if (result)
                outcome = std::move(*result);
            else
                outcome.failure = {false, lorv_app::hosts::error_text(result.error())};
            land_probe(*a, asked, id, repo, source, std::move(outcome));
        });
}

void land_probe(App& app, const WeakEntity<LorvApp>& asked, HostId host, const std::string& repo,
                const gd::DiffSource& source, ProbeOutcome outcome) {
    const ProbeKey key = probe_key(host, repo, source);
    // Must come before the rerun at the end: with the key still in flight, spawn_probe_for would
    // only note the request again and start nothing.
    probes(app).in_flight.erase(key);
    std::optional<std::uint64_t> epoch;
    bool repaint = false;
    if (outcome.snapshot) {
        repaint = reconcile_status_cache(app, host, *outcome.snapshot);
        epoch = repo_epoch(app, host, outcome.snapshot->root);
    } else {
        log::info(kLog, "no diff of {}: {}", repo, outcome.failure.error);
    }
    for (const auto& weak : landing_states(app, asked)) {
        weak.update(app, [&](LorvApp& s, Context<LorvApp>& cx) {
            bool changed = false;
            for (auto& tab : s.tabs) {
                // An overlay that was closed or opened on another comparison since the request is
                // passed over, so a late result never replaces a different diff.
                if (!tab.diff || !tab.diff->same_target(host, repo, source)) continue;
                DiffOverlayState& d = *tab.diff;
                d.probing = false;
                // An epoch noted when the probe started is kept. If it was 7 and the repository
                // moved to 8 during the read, 7 stays and the next look probes again. Only an
                // overlay without one, as on its first probe, takes the epoch of the landing.
                if (!d.epoch) d.epoch = epoch;
                d.probe = outcome.snapshot ? ProbeState{ProbeKind::Ready, outcome.snapshot, {}}
                                           : ProbeState{ProbeKind::Failed, nullptr, outcome.failure};
                // The preview and the selection belong to the snapshot just replaced; selected
                // lines may have moved or gone.
                d.preview.reset();
                d.preview_too_large.reset();
                d.clear_selection();
                changed = true;
            }
            // A changed cache entry repaints windows that do not show this diff too, since their
            // tabs may show its counters.
            if (changed || repaint) cx.notify();
        });
    }
    auto& p = probes(app);
    if (p.rerun.erase(key))
        if (auto h = host_of(app, host)) spawn_probe_for(app, asked, h, repo, source);
}

}  // namespace

DiffOverlayState* overlay_of(LorvApp& s) {
    lorv_app::window::model::Tab* tab = s.active_tab();
    return tab && tab->diff ? tab->diff.get() : nullptr;
}
// Null also when the active index lies past the end, as it does with no tabs.
const DiffOverlayState* overlay_of(const LorvApp& s) {
    return s.active < s.tabs.size() && s.tabs[s.active].diff ? s.tabs[s.active].diff.get() : nullptr;
}

// Asking again for exactly what is shown closes it, so the same command works as a toggle. With
// the same target but another file, only the focus moves: the snapshot already holds the
// comparison's files, and no probe is needed.
void open_diff_overlay(LorvApp& s, HostId host, std::string repo, gd::DiffSource source,
                       std::optional<std::string> focus_file, Context<LorvApp>& cx) {
    lorv_app::window::model::Tab* tab = s.active_tab();
    if (!tab) return;
    App& app = cx.app();
    lorv::ui::Window* w = s.window(app);
    if (tab->diff && tab->diff->same_target(host, repo, source)) {
        if (tab->diff->focus_file == focus_file) return close_diff_overlay(s, cx);
        tab->diff->focus_file = std::move(focus_file);
        tab->diff->clear_selection();
        if (w) w->focus(tab->diff->focus);
        cx.notify();
        return;
    }
    // Closing returns to the pane that has the focus now.
    if (w)
        if (auto slot = tab->focused_or_first_slot(*w, app)) tab->last_focused = slot->id();
    auto state = std::make_shared<DiffOverlayState>();
    state->host = host;
    state->repo = std::move(repo);
    state->source = std::move(source);
    state->focus_file = std::move(focus_file);
    // The state must be in the tab before the probe is asked for, because spawn_diff_probe finds
    // it through the active tab.
    tab->diff = state;
    tab->document_focus = state->focus;
    if (w) w->focus(state->focus);
    spawn_diff_probe(s, cx);
    cx.notify();
}

// A probe still running is not cancelled. Its landing finds no overlay here to fill, but still
// frees the key and may correct the status cache.
void close_diff_overlay(LorvApp& s, Context<LorvApp>& cx) {
    lorv_app::window::model::Tab* tab = s.active_tab();
    if (!tab || !tab->diff) return;
    tab->diff.reset();
    tab->document_focus.reset();
    s.focus_active(cx);
    // The panes come back with their cursors shown, as a key shows them,
    // not left in whatever blink phase they were covered in.
    for (const auto& t : tab->pane.terminals())
        t.update(cx.app(), [](terminal::view::TerminalView& v, Context<terminal::view::TerminalView>& vcx) {
            v.cursor_blink_visible = true;
            v.cursor_blink_hold = true;
            vcx.notify();
        });
    cx.notify();
}

void spawn_diff_probe(LorvApp& s, Context<LorvApp>& cx) {
    DiffOverlayState* d = overlay_of(s);
    if (!d || d->probing) return;
    App& app = cx.app();
    std::optional<std::uint64_t> epoch;
    // The epoch is looked up by the repository's root, which only a snapshot tells. A first probe
    // therefore starts with none and gets it on landing.
    if (d->probe.ready()) epoch = repo_epoch(app, d->host, d->probe.snapshot->root);
    auto host = host_of(app, d->host);
    if (!host) return;
    // Set only once a host is found: the flag is cleared by a landing, and without a host there
    // would be none, leaving the overlay probing for good.
    d->probing = true;
    d->epoch = epoch;
    spawn_probe_for(app, cx.weak_entity(), host, d->repo, d->source);
}

// Probes again only where the shown diff can have changed. Commit and range diffs match no branch
// below and stay as read, and an overlay whose last probe failed is not retried from here.
void maybe_refresh_diff_overlay(LorvApp& s, Context<LorvApp>& cx) {
    DiffOverlayState* d = overlay_of(s);
    if (!d || !d->probe.ready() || d->probing) return;
    App& app = cx.app();
    const DiffSnapshot& snap = *d->probe.snapshot;
    const auto& v = d->source.value;
    // Without a noted epoch nothing counts as moved.
    const bool moved = d->epoch && repo_epoch(app, d->host, snap.root) != *d->epoch;
    if (std::holds_alternative<gd::DiffSource::Worktree>(v) || std::holds_alternative<gd::DiffSource::Staged>(v)) {
        if (moved) spawn_diff_probe(s, cx);
    } else if (std::holds_alternative<gd::DiffSource::Head>(v)) {
        // A change that leaves the line counts as they were (a line
        // rewritten, a file staged) still moves the repository's counter.
        if (moved) return spawn_diff_probe(s, cx);
        const auto* cache = app.try_global<terminal::view::GitStatusCache>();
        if (!cache) return;
        const auto status = terminal::view::cached_git_status(*cache, d->host, d->repo);
        if (!status) return;
        // Catches changes that the epoch did not show: a snapshot summing to 12 added and 3
        // removed against a cached 12 and 4 is probed again, as is one with another branch name.
        const auto [added, removed] = sums(snap);
        if (status->branch != snap.branch || status->added != added || status->deleted != removed) spawn_diff_probe(s, cx);
    }
}

// Reads the focused file when it is untracked, since such a file has no diff in the snapshot to
// show. Files with a diff, and paths the snapshot does not know, are left alone.
void fetch_untracked_preview(LorvApp& s, Context<LorvApp>& cx) {
    DiffOverlayState* d = overlay_of(s);
    if (!d || !d->probe.ready() || !d->focus_file) return;
    const DiffSnapshot& snap = *d->probe.snapshot;
    const std::string path = *d->focus_file;
    if (focus_index_of(snap, path)) return;
    if (std::find(snap.untracked.begin(), snap.untracked.end(), path) == snap.untracked.end()) return;
    // One read per path: the first test covers a read that has landed, even a failed one, and the
    // second a read still running. A new probe landing drops the preview and so allows another
    // read.
    if ((d->preview && d->preview->first == path) || d->preview_requested == path) return;
    App& app = cx.app();
    auto host = host_of(app, d->host);
    if (!host) return;
    d->preview_requested = path;
    const HostId id = d->host;
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(app), [host, root = snap.root, path] { return read_preview(*host, root, path); },
        [token = app.token(), weak = cx.weak_entity(), id, path](lorv_core::base::Result<PreviewRead> read) {
            App* a = app_of(token);
            if (!a) return;
            weak.update(*a, [&](LorvApp& st, Context<LorvApp>& scx) {
                DiffOverlayState* o = overlay_of(st);
                if (!o || o->host != id) return;
                // Another file may have been focused and requested meanwhile; its mark must stay,
                // or it would be read twice.
                if (o->preview_requested == path) o->preview_requested.reset();
                // A failed read is stored as the path with a null file, so readers of the preview
                // must check the file as well as the pair.
                o->preview = {path, read ? read->file : nullptr};
                o->preview_too_large = read ? read->too_large : std::nullopt;
                scx.notify();
            });
        });
}

namespace {

// Adds the paths to the comparison's list of whole files and probes again. The list goes by
// comparison rather than by overlay, so other tabs on the same diff get the longer files too.
void show_whole(LorvApp& s, const std::vector<std::string>& paths, Context<LorvApp>& cx) {
    DiffOverlayState* d = overlay_of(s);
    if (!d || paths.empty()) return;
    App& app = cx.app();
    auto host = host_of(app, d->host);
    if (!host) return;
    auto& whole = probes(app).whole[probe_key(d->host, d->repo, d->source)];
    bool more = false;
    for (const auto& path : paths)
        if (std::find(whole.begin(), whole.end(), path) == whole.end()) {
            whole.push_back(path);
            more = true;
        }
    // Already shown whole (and cut only at the whole-file cap): nothing to read again.
    if (!more) return;
    // Goes past spawn_diff_probe, which does nothing while a probe runs. That probe began with the
    // shorter list, so the request has to reach spawn_probe_for and be noted for a rerun.
    d->probing = true;
    spawn_probe_for(app, cx.weak_entity(), host, d->repo, d->source);
    cx.notify();
}

}  // namespace

void show_whole_file(LorvApp& s, const std::string& path, Context<LorvApp>& cx) { show_whole(s, {path}, cx); }

namespace {
// Lists the files cut at the line cap, within what is shown: with a.cpp and b.cpp both cut and
// b.cpp focused, only b.cpp is listed. Files truncated for another reason are left out, and a diff
// not ready gives an empty list.
std::vector<std::string> cut_files(const DiffOverlayState& d) {
    std::vector<std::string> cut;
    if (!d.probe.ready()) return cut;
    for (const auto& f : d.probe.snapshot->files)
        if (f.truncated == gd::Truncation::LineCap && !(d.focus_file && *d.focus_file != f.path)) cut.push_back(f.path);
    return cut;
}
}  // namespace

bool has_cut_files(const DiffOverlayState& d) { return !cut_files(d).empty(); }

void show_all_lines(LorvApp& s, Context<LorvApp>& cx) {
    const DiffOverlayState* d = overlay_of(s);
    if (!d || !d->probe.ready()) return;
    show_whole(s, cut_files(*d), cx);
}

// Looks for the selected path among the diffed files first, then in the preview, where the text of
// an untracked file is. A path found in neither gives an empty text.
std::string selection_text(const DiffOverlayState& d) {
    if (!d.selection) return {};
    const DiffSelection& sel = *d.selection;
    if (d.probe.ready())
        for (const auto& f : d.probe.snapshot->files)
            if (f.path == sel.path) return selected_text(f, sel);
    if (d.preview && d.preview->first == sel.path && d.preview->second) return selected_text(*d.preview->second, sel);
    return {};
}

void copy_diff_selection(LorvApp& s, App& app) {
    const DiffOverlayState* d = overlay_of(s);
    if (!d) return;
    std::string text = selection_text(*d);
    // With nothing selected the clipboard keeps what it had.
    if (text.empty()) return;
    app.write_to_clipboard(lorv::ui::ClipboardItem{{lorv::ui::ClipboardEntry::of_text(std::move(text))}});
}

// Without a configuration the view is side by side.
bool unified_view(App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    return c && c->diff_view == lorv_core::config::DiffViewMode::Unified;
}

// The choice is kept in the configuration, so it holds for every overlay, and all windows are
// redrawn. A failed save is ignored: the view still changes for this run.
void set_diff_view(App& app, bool unified) {
    if (!app.has_global<lorv_app::config::Config>()) return;
    app.update_global<lorv_app::config::Config>([unified](lorv_app::config::Config& c, App&) {
        c.diff_view = unified ? lorv_core::config::DiffViewMode::Unified : lorv_core::config::DiffViewMode::Split;
        (void)c.save();
    });
    app.refresh_windows();
}

void toggle_diff_view_mode(App& app) { set_diff_view(app, !unified_view(app)); }

// Without a source each repository stays at 0, so no diff ever counts as moved and only the cached
// status can refresh a head diff.
std::uint64_t repo_epoch(App& app, HostId host, const std::string& repo) {
    const auto* s = app.try_global<Sources>();
    return s && s->epoch ? s->epoch(app, host, repo) : 0;
}

std::string commit_age(App& app, std::int64_t now, std::int64_t then) {
    const auto* s = app.try_global<Sources>();
    return s && s->age ? s->age(now, then) : std::string();
}

// Looks only at the active tab of each window; the document hook makes the same check when another
// tab is shown.
void refresh_all(App& app) {
    for (const auto& entry : lorv_app::window::model::WindowRegistry::entries(app))
        entry.app.update(app, [](LorvApp& s, Context<LorvApp>& cx) { maybe_refresh_diff_overlay(s, cx); });
}

void install(App& app, Sources sources) {
    // A counter may move inside a window's own update (a commit run from
    // its Source Control tab): the overlays look once that update is over.
    if (sources.on_moved) sources.on_moved(app, [](App& a) { a.defer(refresh_all); });
    // Comes after the call to on_moved, as the move empties `sources`. From here on repo_epoch and
    // commit_age answer from this global.
    app.set_global(std::move(sources));
    install_window_hooks(app);
}
}  // namespace lorv_app::diff
