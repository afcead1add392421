/*
 * Moves each path from queued to in flight to known. check queues what is unanswered or old,
 * take_queued hands out a batch stamped with the current generation, and land accepts answers that
 * carry the same number. Nothing here locks, so calls from several threads must not overlap.
 */
#include "lorv_app/terminal/text/link_probe.hpp"

namespace lorv_app::terminal::text {

Existence existence_of(const lorv_core::base::Result<lorv_core::host::Meta>& meta) {
    if (!meta) return Existence::Missing;
    return meta->is_dir ? Existence::Directory : Existence::File;
}

void LinkProbeCache::bind(HostId host) {
    if (host_ == host) return;
    host_ = host;
    // Without a new number, answers still on their way from the earlier host would be stored as
    // this host's.
    ++generation_;
    known_.clear();
    queued_.clear();
    in_flight_.clear();
}

LinkProbeCache::Check LinkProbeCache::check(const std::string& path, bool has_line, Clock::time_point now) {
    auto it = known_.find(path);
    if (it == known_.end()) {
        if (!in_flight_.contains(path)) queued_.insert(path);
        return {};
    }
    // The old answer keeps serving while a fresh one is fetched, and a path already on its way is
    // not asked for twice.
    if (host_ && host_->is_local() && now - it->second.at >= kLocalRefresh && !in_flight_.contains(path))
        queued_.insert(path);
    const Existence e = it->second.existence;
    return {e == Existence::File || (e == Existence::Directory && !has_line), true};
}

std::optional<Existence> LinkProbeCache::known(const std::string& path) const {
    auto it = known_.find(path);
    if (it == known_.end()) return std::nullopt;
    return it->second.existence;
}

LinkProbeCache::Batch LinkProbeCache::take_queued() {
    Batch batch{generation_, {}};
    for (const auto& p : queued_) {
        batch.paths.push_back(p);
        in_flight_.insert(p);
    }
    queued_.clear();
    return batch;
}

bool LinkProbeCache::land(std::uint64_t generation, const std::vector<std::pair<std::string, Existence>>& answers,
                          Clock::time_point now) {
    if (generation != generation_) return false;
    bool changed = false;
    for (const auto& [path, existence] : answers) {
        // Answers should cover the whole batch, failures as Missing: a path left out stays in
        // flight, and check will not queue it again.
        in_flight_.erase(path);
        auto it = known_.find(path);
        if (it == known_.end()) {
            known_.emplace(path, Known{existence, now});
            changed = true;
        } else {
            changed = changed || it->second.existence != existence;
            it->second = Known{existence, now};
        }
    }
    // A 513th path empties the whole cache, and later checks queue their paths anew.
    if (known_.size() > kMaxKnown) known_.clear();
    return changed;
}

}  // namespace lorv_app::terminal::text
