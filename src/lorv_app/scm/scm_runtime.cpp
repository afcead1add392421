/*
 * Keeps the application-wide `ScmData` in step with the repositories on screen. A frame enters at
 * `scm_sync_watchers`, which opens missing watches and asks for a refresh; a watch batch then
 * calls `scm_invalidate`, whose debounce ends in `scm_refresh`. Probes and watch setup run
 * detached, and their landings carry the ticket or epochs they started with, so that `ScmData` can
 * turn down an outdated one. A landing reaches the application through a weak token and does
 * nothing once it is gone. Callbacks queued by `with_status` run when a probe of their repository
 * lands.
 */
#include "lorv_app/scm/scm_runtime.hpp"

#include <map>
#include <set>

#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_app/hosts/watch_follow.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_core/git/read.hpp"

namespace lorv_app::scm {

namespace {

namespace log = lorv_core::base::log;
namespace registry = lorv_app::hosts;
namespace gs = lorv_core::git::status;
constexpr std::string_view kScmRuntimeLog = "lorv_app::scm";
// Above this count `watch_dirs` leaves out the branch folders altogether instead of taking the
// first 64.
constexpr std::size_t kMaxBranchFolders = 64;

struct Listeners {
    std::vector<std::function<void(App&)>> on_invalidate;
};

// Work that waits for a repository's first status.
struct Waiting {
    std::map<RepoKey, std::vector<std::function<void(App&)>>> by_repo;
};

// Called after each probe landing, whatever its result. The queue is used up either way: without a
// stored status the callbacks are dropped, not kept for a later probe.
void run_waiting(App& app, const RepoKey& k) {
    auto* w = app.try_global<Waiting>();
    if (!w) return;
    auto it = w->by_repo.find(k);
    if (it == w->by_repo.end()) return;
    // The list is moved out and its entry erased before anything runs, so a callback that calls
    // `with_status` for the same repository queues into a new list and not into the one being
    // walked.
    auto waiting = std::move(it->second);
    w->by_repo.erase(it);
    if (!data(app).status(k)) return;
    for (auto& f : waiting) f(app);
}

App* app_of(const std::weak_ptr<App*>& token) {
    auto t = token.lock();
    return t ? *t : nullptr;
}

// Without a registry, host 0 alone counts as registered, so `scm_sync_watchers` treats it as the
// one machine still there.
std::vector<HostId> registered_hosts(App& app) {
    if (!app.has_global<std::optional<registry::HostRegistry>>()) return {HostId{0}};
    return registry::HostRegistry::ids(*app.try_global<std::optional<registry::HostRegistry>>());
}

// A directory no longer in a repository: the lookups that led to it go.
void forget_roots(App& app, const RepoKey& k) {
    using terminal::view::GitStatusCache;
    auto* cache = app.try_global<GitStatusCache>();
    if (!cache) return;
    // Matches are gathered first and removed afterwards, so the table is not changed while
    // `for_each` walks it. An empty result skips the global's update.
    std::vector<Path> dirs;
    cache->repo_by_dir.for_each([&](HostId h, const Path& dir, const std::optional<Path>& root) {
        if (h == k.host && root && repo_path(*root) == k.root) dirs.push_back(dir);
    });
    if (dirs.empty()) return;
    app.update_global<GitStatusCache>([&](GitStatusCache& c, App&) {
        for (const auto& d : dirs) c.repo_by_dir.remove(k.host, d);
    });
}

// Works for each of the cache's per-host tables whatever their value type; paths are copied out
// first because removing inside `for_each` would change the table under the walk.
template <class V>
void drop_host(lorv_app::hosts::ByHost<V>& table, HostId host) {
    std::vector<Path> paths;
    table.for_each([&](HostId h, const Path& p, const V&) {
        if (h == host) paths.push_back(p);
    });
    for (const auto& p : paths) table.remove(host, p);
}

// The panes' cache forgets a machine that left the registry.
void forget_host(App& app, HostId host) {
    using terminal::view::GitStatusCache;
    if (!app.has_global<GitStatusCache>()) return;
    app.update_global<GitStatusCache>([host](GitStatusCache& c, App&) {
        drop_host(c.repo_by_dir, host);
        drop_host(c.home_by_repo, host);
        drop_host(c.status_by_repo, host);
        drop_host(c.probed_at, host);
    });
}

// Reschedules itself with the same `seq` and `epoch` for as long as `debounce` answers with a
// wait. Any answer other than a wait or a fire ends the chain without a refresh.
void debounce_tick(App& app, RepoKey k, std::uint64_t seq, std::uint64_t epoch) {
    const DebounceStep step = data(app).debounce(k, seq, epoch, app.now());
    if (const auto* w = std::get_if<DebounceWait>(&step)) {
        app.spawn_after(w->wait, [k, seq, epoch](App& a) { debounce_tick(a, k, seq, epoch); }).detach();
        return;
    }
    // The epoch is compared once more before firing: if the repository's subscription changed
    // since the invalidation, this timer belongs to the earlier one and must not probe.
    if (!std::holds_alternative<DebounceFire>(step) || data(app).subscriptions.epoch(k) != epoch) return;
    if (auto host = host_of(app, k.host)) {
        scm_refresh(app, host, k.root);
        // The tabs' change counts are the panes' summary, which no pane
        // probes again after a change made outside it (another program, a
        // commit from the Source Control tab); an open diff over HEAD
        // follows them.
        terminal::view::refresh_repository_summary(app, k.host, k.root);
        app.refresh_windows();
    }
}

// Each batch of the watch invalidates the repository when it arrives: the
// watch's queue wakes the interface thread, which looks at nothing between
// batches.
void follow_watch(App& app, const RepoKey& k, const std::shared_ptr<WatchSub>& sub) {
    // The callback holds the weak token and a copy of the key, not the `App`, because a batch can
    // arrive after the application has gone.
    lorv_app::hosts::follow_batches(lorv_app::hosts::poster_of(app), sub, [token = app.token(), k](auto) {
        if (App* a = app_of(token)) scm_invalidate(*a, k.host, k.root);
    });
}

// The subscription epoch and the purge epoch are read before the work starts and handed back to
// `land_watch`, which decides with them whether the new watch is still wanted.
void open_watch(App& app, const RepoKey& k, std::shared_ptr<lorv_core::host::Host> host) {
    ScmData& d = data(app);
    const std::uint64_t epoch = d.subscriptions.epoch(k), purge = d.purge_epoch;
    // The landing is the application's: a window closing meanwhile leaves
    // no repository without its watch.
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(app),
        [host, root = k.root.string()]() -> std::shared_ptr<WatchSub> {
            // Runs git and lists folders on the host, which is why it belongs in the detached
            // part. The captured `shared_ptr` keeps the host alive until it ends.
            auto dirs = watch_dirs(*host, root);
            if (!dirs) return nullptr;
            auto sub = host->watch(*dirs);
            if (!sub) {
                log::warn(kScmRuntimeLog, "source control: no watch for \"{}\": {}", root, sub.error().to_string());
                return nullptr;
            }
            return std::make_shared<WatchSub>(std::move(*sub));
        },
        [token = app.token(), k, epoch, purge](lorv_core::base::Result<std::shared_ptr<WatchSub>> sub) {
            App* a = app_of(token);
            if (!a) return;
            auto got = sub ? *sub : nullptr;
            // A failed setup is landed too, as null, so `ScmData` hears of every outcome. Batches
            // are followed only when `land_watch` accepts the watch.
            if (data(*a).land_watch(k, epoch, purge, got, a->now())) follow_watch(*a, k, got);
        });
}

}  // namespace

// Creates the data on first use. The plain queries below go through `try_global` instead, so
// asking about a repository does not create it.
ScmData& data(App& app) {
    if (!app.has_global<ScmData>()) app.set_global(ScmData{});
    return *app.try_global<ScmData>();
}

std::shared_ptr<lorv_core::host::Host> host_of(App& app, HostId id) {
    const auto* hosts = app.try_global<std::optional<registry::HostRegistry>>();
    return registry::HostRegistry::lookup(hosts ? *hosts : std::optional<registry::HostRegistry>{}, id);
}

std::shared_ptr<const WorkingTreeStatus> status_of(App& app, HostId host, const Path& root) {
    const auto* d = app.try_global<ScmData>();
    return d ? d->status(repo_key(host, root)) : nullptr;
}

std::optional<std::string> failure_of(App& app, HostId host, const Path& root) {
    const auto* d = app.try_global<ScmData>();
    const std::string* f = d ? d->failure(repo_key(host, root)) : nullptr;
    return f ? std::optional<std::string>(*f) : std::nullopt;
}

bool unanswered(App& app, HostId host, const Path& root) {
    const auto* d = app.try_global<ScmData>();
    return d && d->is_unanswered(repo_key(host, root));
}

std::uint64_t scm_epoch(App& app, HostId host, const std::string& root) {
    const auto* d = app.try_global<ScmData>();
    return d ? d->generation(repo_key(host, root)) : 0;
}

void on_invalidate(App& app, std::function<void(App&)> f) {
    if (!app.has_global<Listeners>()) app.set_global(Listeners{});
    app.try_global<Listeners>()->on_invalidate.push_back(std::move(f));
}

void scm_invalidate(App& app, HostId host, const Path& root) {
    const RepoKey k = repo_key(host, root);
    ScmData& d = data(app);
    // `invalidate` tells whether a debounce has to be started; when it says no, the listeners
    // below are still called.
    if (d.invalidate(k, app.now())) debounce_tick(app, k, d.watch_mut(k).debounce_seq, d.subscriptions.epoch(k));
    if (auto* l = app.try_global<Listeners>()) {
        // The list is copied because a listener may register another one, which could move the
        // vector during the loop. A listener added this way is first called at the next
        // invalidation.
        const auto listeners = l->on_invalidate;
        for (const auto& f : listeners) f(app);
    }
}

void scm_refresh(App& app, std::shared_ptr<lorv_core::host::Host> host, const Path& root) {
    if (!host) return;
    const RepoKey k = repo_key(host->id(), root);
    // `begin_refresh` holds the rules for whether a probe may start. No ticket means no probe, and
    // the ticket goes along to the landing to identify the run.
    auto ticket = data(app).begin_refresh(k, app.now());
    if (!ticket) return;
    // The landing is the application's: it always comes, so no repository
    // stays in flight for good.
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(app),
        [host, dir = k.root.string()]() -> ProbeLanding {
            auto status = gs::probe_status(*host, dir);
            if (!status)
                return status.error() == gs::ProbeFailure::NotARepository
                           ? ProbeLanding{ProbeNotRepository{}}
                           : ProbeLanding{ProbeFailed{std::move(status.error().detail),
                                                      status.error() == gs::ProbeFailure::TimedOut}};
            // The index must be built before the next line, which moves the status out of
            // `status`.
            auto index = std::make_shared<const StatusIndex>(StatusIndex::build(*status));
            return ProbeLoaded{std::make_shared<const WorkingTreeStatus>(std::move(*status)), std::move(index)};
        },
        [token = app.token(), t = *ticket](lorv_core::base::Result<ProbeLanding> landing) {
            App* a = app_of(token);
            if (!a) return;
            const LandOutcome out = data(*a).land_probe(
                t, landing ? std::move(*landing) : ProbeLanding{ProbeFailed{landing.error().to_string()}}, a->now());
            // Has to follow `land_probe`, which stores the status the waiting callbacks need, and
            // comes before the stale check so that they are released by a stale landing as well.
            run_waiting(*a, t.repo);
            if (out.stale) return;
            if (out.not_repository) forget_roots(*a, t.repo);
            if (out.redraw) a->refresh_windows();
            // Goes through `scm_invalidate` and not straight to a new probe, so the listeners are
            // told and the debounce applies.
            if (out.invalidate) scm_invalidate(*a, t.repo.host, t.repo.root);
        });
}

void scm_retry(App& app, std::shared_ptr<lorv_core::host::Host> host, const Path& root) {
    if (!host) return;
    // The hold must be lifted first; otherwise `begin_refresh` could still refuse the ticket.
    data(app).retry(repo_key(host->id(), root));
    scm_refresh(app, std::move(host), root);
    app.refresh_windows();
}

void scm_sync_watchers(App& app, std::uint64_t window, const std::array<std::optional<RepoKey>, kWatcherCount>& wanted) {
    // Uses `try_global` so that a window showing no repository does not create the data just by
    // drawing a frame.
    auto* existing = app.try_global<ScmData>();
    if (existing) {
        // Departed machines are purged before the early return below, so this happens even on
        // frames that want no repository.
        for (HostId gone : existing->hosts_gone(registered_hosts(app))) {
            existing->purge_host(gone);
            forget_host(app, gone);
        }
    }
    const bool none = !wanted[0] && !wanted[1] && !wanted[2];
    // With nothing wanted the frame may stop here only if no subscription, watcher or watch is
    // left; otherwise the sync below still has to close them.
    if (none && (!existing || (existing->subscriptions.subscribed().empty() && existing->watchers.empty() &&
                               existing->watches.empty())))
        return;
    ScmData& d = data(app);
    std::set<std::uint64_t> open;
    for (auto id : app.window_ids()) open.insert(id);
    // The calling window is added by hand so that `drop_windows` cannot drop its subscriptions,
    // even if `window_ids` does not list it.
    open.insert(window);
    d.drop_windows(open);
    d.sync_watchers(window, wanted);
    for (const RepoKey& k : d.unwatched(app.now())) {
        auto host = host_of(app, k.host);
        if (!host) continue;
        RepoWatch& w = d.watch_mut(k);
        // `opening` is set before the detached work starts. This runs on every frame, and without
        // the flag the next one could open a second watch while the first is being set up.
        if (!w.opening && !w.sub) {
            w.opening = true;
            open_watch(app, k, host);
        }
        scm_refresh(app, host, k.root);
    }
}

void with_status(App& app, std::shared_ptr<lorv_core::host::Host> host, const Path& root, std::function<void(App&)> then) {
    if (!host) return;
    const RepoKey k = repo_key(host->id(), root);
    if (data(app).status(k)) return then(app);
    if (!app.has_global<Waiting>()) app.set_global(Waiting{});
    // Queued before the refresh starts, so the landing is sure to find the callback.
    app.try_global<Waiting>()->by_repo[k].push_back(std::move(then));
    // Whatever stored status there is, it is looked at afresh.
    if (!data(app).in_flight.contains(k)) data(app).bump(k);
    scm_refresh(app, host, root);
}

std::optional<std::vector<std::string>> watch_dirs(const lorv_core::host::Host& host, const std::string& root) {
    auto out = lorv_core::git::Reader(host, root).run({"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir"});
    if (!out || !out->status || *out->status != 0) return std::nullopt;
    const std::string text = lorv_core::base::text::lossy(out->stdout_bytes);
    auto lines = lorv_core::git::split_lines(text);
    if (lines.empty()) return std::nullopt;
    const auto strip = [](std::string_view l) {
        while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.remove_suffix(1);
        return std::string(l);
    };
    const std::string git_dir = strip(lines[0]);
    // If git printed just one line, the common folder is taken to be the git folder, and the check
    // below then adds it only once.
    const std::string common = lines.size() > 1 ? strip(lines[1]) : git_dir;
    std::vector<std::string> dirs{git_dir};
    if (repo_path(common) != repo_path(git_dir)) dirs.push_back(common);
    const std::string refs = host.join(common, "refs");
    const std::string heads = host.join(refs, "heads");
    std::vector<std::string> folders;
    // Lists direct children only: for a branch `feature/ui/menu` it finds `feature`, not
    // `feature/ui`. A failed listing leaves `folders` empty and the fixed folders are still
    // watched.
    if (auto listing = host.read_dir(heads, std::nullopt))
        for (const auto& e : *listing)
            if (e.is_dir) folders.push_back(host.join(heads, e.name));
    dirs.push_back(heads);
    dirs.push_back(host.join(refs, "remotes"));
    dirs.push_back(host.join(refs, "tags"));
    // An ordinary repository with 2 branch folders gives 6 entries: git folder, heads, remotes,
    // tags and the two. With 64 folders all are added, with 65 none.
    if (folders.size() <= kMaxBranchFolders) dirs.insert(dirs.end(), folders.begin(), folders.end());
    return dirs;
}

}  // namespace lorv_app::scm
