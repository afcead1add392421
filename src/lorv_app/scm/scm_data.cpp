#include "lorv_app/scm/scm_data.hpp"

#include <algorithm>

namespace lorv_app::scm {

Path repo_path(const Path& root) {
    std::string s = root.lexically_normal().string();
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return Path(s);
}

RepoKey repo_key(HostId host, const Path& root) { return RepoKey{host, repo_path(root)}; }

bool same_status(const WorkingTreeStatus& a, const WorkingTreeStatus& b) {
    return a.root == b.root && a.home == b.home && a.entries == b.entries && a.upstream == b.upstream && a.head == b.head &&
           a.total == b.total && a.ahead_behind == b.ahead_behind && a.stash == b.stash && a.truncated == b.truncated &&
           a.message == b.message && a.operation == b.operation;
}

std::uint32_t GitSubscriptions::count(const RepoKey& k) const {
    const auto* c = counts.get(k.host, k.root);
    return c ? *c : 0;
}

std::uint64_t GitSubscriptions::epoch(const RepoKey& k) const {
    const auto* e = epochs.get(k.host, k.root);
    return e ? *e : 0;
}

std::vector<RepoKey> GitSubscriptions::subscribed() const {
    std::vector<RepoKey> out;
    counts.for_each([&](HostId h, const Path& p, std::uint32_t) { out.push_back({h, p}); });
    return out;
}

std::uint64_t ScmData::generation(const RepoKey& k) const {
    const auto* g = generations.get(k.host, k.root);
    return g ? *g : 0;
}

std::shared_ptr<const WorkingTreeStatus> ScmData::status(const RepoKey& k) const {
    const auto* s = statuses.get(k.host, k.root);
    return s ? *s : nullptr;
}

void ScmData::bump(const RepoKey& k) {
    generations.insert(k.host, k.root, generation(k) + 1);
    failed_at.remove(k.host, k.root);
    if (in_flight.contains(k)) dirty.insert(k);
}

RepoWatch& ScmData::watch_mut(const RepoKey& k) { return watches[k]; }

void ScmData::retry(const RepoKey& k) {
    unanswered.erase(k);
    failed_at.remove(k.host, k.root);
}

std::optional<ProbeTicket> ScmData::begin_refresh(const RepoKey& k, Instant now) {
    if (unanswered.contains(k)) return std::nullopt;
    if (const auto* loaded = loaded_generations.get(k.host, k.root)) {
        const auto* wanted = generations.get(k.host, k.root);
        if (!wanted || *wanted <= *loaded) return std::nullopt;
    }
    if (const auto* failed = failed_at.get(k.host, k.root))
        if (now < *failed || now - *failed < kFailureHold) return std::nullopt;
    if (!in_flight.insert(k).second) return std::nullopt;
    return ProbeTicket{k, generation(k), subscriptions.epoch(k), purge_epoch};
}

LandOutcome ScmData::land_probe(const ProbeTicket& t, ProbeLanding landing, Instant now) {
    const RepoKey& k = t.repo;
    LandOutcome out;
    in_flight.erase(k);
    const bool was_dirty = dirty.erase(k) > 0;
    if (purge_epoch != t.purge_epoch || subscriptions.epoch(k) != t.epoch) {
        out.stale = true;
        return out;
    }
    if (auto* failed = std::get_if<ProbeFailed>(&landing)) {
        failed_at.insert(k.host, k.root, now);
        const std::string* before = failure(k);
        out.redraw = !before || *before != failed->detail;
        if (failed->timed_out)
            out.redraw = unanswered.insert(k).second || out.redraw;
        else
            unanswered.erase(k);
        failures.insert(k.host, k.root, std::move(failed->detail));
    } else if (std::holds_alternative<ProbeNotRepository>(landing)) {
        out.redraw = statuses.remove(k.host, k.root).has_value();
        indexes.remove(k.host, k.root);
        failed_at.remove(k.host, k.root);
        failures.remove(k.host, k.root);
        unanswered.erase(k);
        loaded_generations.insert(k.host, k.root, t.generation);
        out.not_repository = true;
    } else {
        auto& loaded = std::get<ProbeLoaded>(landing);
        const auto old = status(k);
        out.redraw = !old || !loaded.status || !same_status(*old, *loaded.status);
        statuses.insert(k.host, k.root, std::move(loaded.status));
        indexes.insert(k.host, k.root, std::move(loaded.index));
        failed_at.remove(k.host, k.root);
        failures.remove(k.host, k.root);
        unanswered.erase(k);
        loaded_generations.insert(k.host, k.root, t.generation);
    }
    out.invalidate = was_dirty;
    return out;
}

bool ScmData::invalidate(const RepoKey& k, Instant now) {
    bump(k);
    if (subscriptions.count(k) == 0) return false;
    RepoWatch& w = watch_mut(k);
    w.last_event = now;
    if (w.burst_start) return false;
    w.burst_start = now;
    ++w.debounce_seq;
    return true;
}

DebounceStep ScmData::debounce(const RepoKey& k, std::uint64_t seq, std::uint64_t epoch, Instant now) {
    auto it = watches.find(k);
    if (it == watches.end()) return DebounceStop{};
    RepoWatch& w = it->second;
    if (w.debounce_seq != seq || subscriptions.epoch(k) != epoch || !w.burst_start || !w.last_event) return DebounceStop{};
    const Instant deadline = std::min(*w.burst_start + kBurstCap, *w.last_event + kQuiet);
    if (deadline > now) return DebounceWait{deadline - now};
    w.burst_start.reset();
    w.last_event.reset();
    return DebounceFire{};
}

std::vector<RepoKey> ScmData::drop_windows(const std::set<std::uint64_t>& open) {
    std::set<std::uint64_t> gone;
    for (const auto& [key, repo] : watchers)
        if (!open.contains(key.first)) gone.insert(key.first);
    std::vector<RepoKey> released;
    for (auto w : gone) {
        auto r = sync_watchers(w, {});
        released.insert(released.end(), r.begin(), r.end());
    }
    return released;
}

std::vector<RepoKey> ScmData::sync_watchers(std::uint64_t window,
                                            const std::array<std::optional<RepoKey>, kWatcherCount>& wanted) {
    std::vector<RepoKey> released;
    for (std::size_t i = 0; i < kWatcherCount; ++i) {
        const auto watcher = std::pair{window, static_cast<ScmWatcher>(i)};
        std::optional<RepoKey> old;
        if (auto it = watchers.find(watcher); it != watchers.end()) old = it->second;
        const auto& want = wanted[i];
        if (old == want) continue;
        if (want) {
            subscriptions.counts.insert(want->host, want->root, subscriptions.count(*want) + 1);
            watchers[watcher] = *want;
        } else {
            watchers.erase(watcher);
        }
        if (!old) continue;
        const std::uint32_t c = subscriptions.count(*old);
        if (c <= 1) {
            subscriptions.counts.remove(old->host, old->root);
            subscriptions.epochs.insert(old->host, old->root, subscriptions.epoch(*old) + 1);
            watches.erase(*old);
            released.push_back(*old);
        } else {
            subscriptions.counts.insert(old->host, old->root, c - 1);
        }
    }
    return released;
}

std::vector<RepoKey> ScmData::unwatched(Instant now) const {
    std::vector<RepoKey> out;
    for (const auto& k : subscriptions.subscribed()) {
        auto it = watches.find(k);
        if (it == watches.end()) {
            out.push_back(k);
            continue;
        }
        const RepoWatch& w = it->second;
        if (!w.sub && !w.opening && (!w.retry_at || *w.retry_at <= now)) out.push_back(k);
    }
    return out;
}

bool ScmData::land_watch(const RepoKey& k, std::uint64_t epoch, std::uint64_t purge, std::shared_ptr<WatchSub> sub,
                         Instant now) {
    const bool fresh = purge == purge_epoch && epoch == subscriptions.epoch(k) && subscriptions.count(k) != 0;
    RepoWatch& w = watch_mut(k);
    w.opening = false;
    if (fresh && sub) {
        w.sub = std::move(sub);
        w.retry_at.reset();
        return true;
    }
    w.sub.reset();
    w.retry_at = now + kWatchRetry;
    return false;
}

std::vector<HostId> ScmData::hosts_gone(const std::vector<HostId>& registered) const {
    std::set<std::uint64_t> known;
    for (const auto& h : registered) known.insert(h.value);
    std::set<std::uint64_t> gone;
    generations.for_each([&](HostId h, const Path&, std::uint64_t) {
        if (!known.contains(h.value)) gone.insert(h.value);
    });
    std::vector<HostId> out;
    for (auto v : gone) out.push_back(HostId{v});
    return out;
}

void ScmData::purge_host(HostId host) {
    const auto drop = [host](auto& table) {
        std::vector<Path> paths;
        table.for_each([&](HostId h, const Path& p, const auto&) {
            if (h == host) paths.push_back(p);
        });
        for (const auto& p : paths) table.remove(host, p);
    };
    drop(statuses);
    drop(indexes);
    drop(generations);
    drop(loaded_generations);
    drop(failed_at);
    drop(failures);
    drop(network);
    drop(subscriptions.counts);
    drop(subscriptions.epochs);
    std::erase_if(watches, [&](const auto& e) { return e.first.host == host; });
    std::erase_if(watchers, [&](const auto& e) { return e.second.host == host; });  // every window's
    std::erase_if(in_flight, [&](const RepoKey& k) { return k.host == host; });
    std::erase_if(dirty, [&](const RepoKey& k) { return k.host == host; });
    std::erase_if(unanswered, [&](const RepoKey& k) { return k.host == host; });
    ++purge_epoch;
}

std::shared_ptr<std::atomic<std::size_t>> ScmData::network_counter(const RepoKey& k) {
    if (auto* c = network.get(k.host, k.root)) return *c;
    auto c = std::make_shared<std::atomic<std::size_t>>(0);
    network.insert(k.host, k.root, c);
    return c;
}

}  // namespace lorv_app::scm
