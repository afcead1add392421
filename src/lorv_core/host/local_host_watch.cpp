// Directory watches of this computer: platform events folded into one batch
// per 100 ms window, named the way the caller named the directories.

#include <unordered_set>

#include "lorv_core/base/threads.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/platform/dir_watch.hpp"

namespace lorv_core::host::local {

namespace dw = platform::dir_watch;

namespace {

constexpr auto kWindow = std::chrono::milliseconds(100);

// The set mirrors `paths`, so a path reported many times in one window is kept once, at the place
// where it first appeared.
struct Batch {
    PathBatch paths;
    std::unordered_set<std::string> seen;
};

// Translates platform paths back to the caller's spelling. With alias "/real/a" -> "/link/a", the
// event "/real/a/x.txt" splits into parent "/real/a" and last "x.txt" and is reported as
// "/link/a/x.txt". The lock is needed because `set_dirs` rebuilds the alias map from another
// thread.
void fold(WatchedDirs& dirs, const PathBatch& incoming, Batch& batch) {
    std::lock_guard lock(dirs.mu);
    for (const auto& p : incoming) {
        std::string reported;
        auto slash = p.find_last_of('/');
        // A slash at index 0 must give "/" as the parent: an empty one would make files directly
        // under a watched root look like bare names.
        std::string parent = slash == std::string::npos ? std::string() : (slash == 0 ? "/" : p.substr(0, slash));
        std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
        if (auto it = dirs.alias.find(parent); !parent.empty() && it != dirs.alias.end()) {
            // "/real/a/" leaves an empty last part, which means the directory itself, so the
            // caller's name goes out without an appended slash.
            if (last.empty() || last == "." || last == "..")
                reported = it->second;
            else
                reported = it->second + (it->second.ends_with('/') ? "" : "/") + last;
        } else if (auto self = dirs.alias.find(p); self != dirs.alias.end()) {
            // Reached when the path is itself a watched directory and its parent is not watched.
            reported = self->second;
        } else {
            // Paths deeper than one level below a watched directory are dropped here, as are late
            // events of a directory no longer in the map.
            continue;
        }
        if (batch.seen.insert(reported).second) batch.paths.push_back(std::move(reported));
    }
}

// Compares the whole last component, so "a/.gitignore" matches and "a/x.gitignore" does not.
bool names_gitignore(const PathBatch& paths) {
    for (const auto& p : paths) {
        auto slash = p.find_last_of('/');
        if (std::string_view(p).substr(slash == std::string::npos ? 0 : slash + 1) == ".gitignore") return true;
    }
    return false;
}

void watch_thread(std::shared_ptr<Queue<PathBatch>> events, std::shared_ptr<Queue<PathBatch>> batches,
                  std::shared_ptr<WatchedDirs> dirs, std::shared_ptr<IgnoreCache> ignores) {
    while (true) {
        // Blocks without a time limit while nothing happens; an empty result means the queue has
        // ended.
        auto first = events->recv();
        if (!first) return;
        Batch batch;
        fold(*dirs, *first, batch);
        // The window is slept out, not woken through for each event: a
        // folder whose files churn costs a wake-up a window, whatever its
        // rate of events.
        const bool ended = events->linger_until(std::chrono::steady_clock::now() + kWindow);
        while (auto more = events->try_recv()) fold(*dirs, *more, batch);
        if (ended) {
            if (!batch.paths.empty()) batches->send(std::move(batch.paths));
            return;
        }
        if (batch.paths.empty()) continue;
        // The ignore rules are dropped before the batch is sent, so that a subscriber who rereads
        // on receiving it does not meet rules cached before the change.
        if (names_gitignore(batch.paths)) {
            std::lock_guard lock(ignores->mu);
            ignores->chain.clear();
        }
        if (!batches->send(std::move(batch.paths))) return;
    }
}

}  // namespace

LocalWatch::LocalWatch(std::shared_ptr<Queue<PathBatch>> batches, std::shared_ptr<Queue<PathBatch>> events,
                       std::unique_ptr<dw::Watcher> watcher, std::shared_ptr<WatchedDirs> dirs)
    : batches_(std::move(batches)), events_(std::move(events)), watcher_(std::move(watcher)), dirs_(std::move(dirs)) {}

// `watcher_` is reset under `mu_` because `set_dirs` uses it under the same lock. `events_` must
// be closed before the join, since the thread may be blocked in `recv` and would never wake.
LocalWatch::~LocalWatch() {
    batches_->close();
    {
        std::lock_guard lock(mu_);
        watcher_.reset();
    }
    events_->close();
    if (thread_.joinable()) thread_.join();
}

// Takes `mu_` first, then the mutex shared with `fold`; keep this order. The platform callback
// takes neither, it only queues.
base::Result<void> LocalWatch::set_dirs(const std::vector<std::string>& dirs) {
    std::lock_guard outer(mu_);
    std::lock_guard inner(dirs_->mu);
    std::vector<std::string> wanted;
    for (const auto& d : dirs)
        if (std::find(wanted.begin(), wanted.end(), d) == wanted.end()) wanted.push_back(d);
    auto has = [](const std::vector<std::string>& v, const std::string& d) {
        return std::find(v.begin(), v.end(), d) != v.end();
    };
    // A directory that cannot be watched (missing, say) is simply not reported.
    for (const auto& d : dirs_->requested)
        if (!has(wanted, d)) (void)watcher_->remove(d);
    for (const auto& d : wanted)
        if (!has(dirs_->requested, d)) (void)watcher_->add(d);
    dirs_->alias.clear();
    LocalHost resolver;
    for (const auto& d : wanted) {
        // Events may carry the resolved or the given spelling, so both lead to the caller's name.
        // When resolving fails, only the given one is entered.
        if (auto real = resolver.canonicalize(d)) dirs_->alias[*real] = d;
        dirs_->alias[d] = d;
    }
    dirs_->requested = std::move(wanted);
    return {};
}

base::Result<WatchSub> LocalHost::watch(const std::vector<std::string>& dirs) const {
    auto batches = std::make_shared<Queue<PathBatch>>();
    auto events = std::make_shared<Queue<PathBatch>>();
    auto watched = std::make_shared<WatchedDirs>();
    auto watcher = LORV_TRY(dw::Watcher::create([events](base::Result<dw::Event> ev) {
        if (!ev || ev->paths.empty()) return;
        // Reads and opens change nothing, and a subscriber listing a directory in answer to a
        // batch would otherwise cause the next batch.
        if (ev->kind == dw::Kind::AccessRead || ev->kind == dw::Kind::AccessOpen ||
            ev->kind == dw::Kind::AccessCloseRead)
            return;
        (void)events->send(std::move(ev->paths));
    }));
    auto handle = std::make_unique<LocalWatch>(batches, events, std::move(watcher), watched);
    (void)handle->set_dirs(dirs);
    // If no thread starts, the handle's destructor still closes both queues and finds nothing to
    // join.
    try {
        handle->adopt_thread(base::threads::spawn_named(
            "lorv-host-watch", [events, batches, watched, ignores = ignores_] { watch_thread(events, batches, watched, ignores); }));
    } catch (const std::exception& e) {
        return base::fail(base::ErrorKind::Other, std::string("watch thread: ") + e.what());
    }
    return WatchSub{BatchReceiver(batches), std::move(handle)};
}

}  // namespace lorv_core::host::local
