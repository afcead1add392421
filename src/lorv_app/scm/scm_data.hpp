#pragma once
// The application's source-control data: per repository (host, root) the
// last working-tree status and its path index, a change counter raised by
// every invalidation and the counter the status was probed for, the hold
// after a failed probe, the probes in flight, the running network
// operations, and the watches with their debounce of change bursts
// (250 ms after the last event, at most 1 s after the first). The steps
// here are pure bookkeeping on the interface thread; scm_runtime starts
// the work they decide on.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_core/git/status.hpp"
#include "lorv_ui/platform.hpp"

namespace lorv_app::scm {

using lorv_app::hosts::ByHost;
using lorv_core::git::status::StatusIndex;
using lorv_core::git::status::WorkingTreeStatus;
using lorv_core::host::HostId;
using lorv_core::host::WatchSub;
using Instant = lorv::ui::Instant;
using Duration = lorv::ui::Duration;
using Path = std::filesystem::path;

// A repository on a machine; its root without trailing separators.
struct RepoKey {
    HostId host;
    Path root;
    auto operator<=>(const RepoKey& o) const {
        if (auto c = host.value <=> o.host.value; c != 0) return c;
        return root.compare(o.root) <=> 0;
    }
    bool operator==(const RepoKey& o) const { return host.value == o.host.value && root.compare(o.root) == 0; }
};
// The root as the tables key it (component by component, no trailing separator).
Path repo_path(const Path& root);
RepoKey repo_key(HostId host, const Path& root);

inline constexpr auto kQuiet = std::chrono::milliseconds(250);
inline constexpr auto kBurstCap = std::chrono::seconds(1);
inline constexpr auto kFailureHold = std::chrono::seconds(10);
inline constexpr auto kWatchRetry = std::chrono::seconds(10);
inline constexpr std::size_t kMaxNetworkOps = 2;

struct RepoWatch {
    std::optional<Instant> retry_at;
    std::uint64_t debounce_seq = 0;
    std::optional<Instant> burst_start;
    std::optional<Instant> last_event;
    std::shared_ptr<WatchSub> sub;
    bool opening = false;
};

struct GitSubscriptions {
    ByHost<std::uint32_t> counts;
    ByHost<std::uint64_t> epochs;

    std::uint32_t count(const RepoKey& k) const;
    std::uint64_t epoch(const RepoKey& k) const;
    std::vector<RepoKey> subscribed() const;
};

enum class ScmWatcher : std::uint8_t { SourceControl,
                                       Files,
                                       Editor };
inline constexpr std::size_t kWatcherCount = 3;

// One probe's result as it lands.
struct ProbeLoaded {
    std::shared_ptr<const WorkingTreeStatus> status;
    std::shared_ptr<const StatusIndex> index;
};
struct ProbeNotRepository {};
// Git's words, or why it could not run.
struct ProbeFailed {
    std::string detail;
    // git was ended at the read deadline.
    bool timed_out = false;
};
using ProbeLanding = std::variant<ProbeLoaded, ProbeNotRepository, ProbeFailed>;

// What a probe captured when it started, to tell a stale landing.
struct ProbeTicket {
    RepoKey repo;
    std::uint64_t generation = 0, epoch = 0, purge_epoch = 0;
};

struct LandOutcome {
    bool stale = false;   // dropped: the repository was released or its host purged
    bool redraw = false;  // a status was stored anew or removed
    bool not_repository = false;
    bool invalidate = false;  // changed while the probe ran: go again
};

// The debounce's next step for a task of `seq` and `epoch`.
struct DebounceStop {};
struct DebounceWait {
    Duration wait;
};
struct DebounceFire {};
using DebounceStep = std::variant<DebounceStop, DebounceWait, DebounceFire>;

// Statuses of two probes differ in any field.
bool same_status(const WorkingTreeStatus& a, const WorkingTreeStatus& b);

struct ScmData {
    ByHost<std::shared_ptr<const WorkingTreeStatus>> statuses;
    ByHost<std::shared_ptr<const StatusIndex>> indexes;
    ByHost<std::uint64_t> generations;
    ByHost<std::uint64_t> loaded_generations;
    ByHost<Instant> failed_at;
    // Why the last probe gave no status, until one gives a status or finds
    // no repository: what the tab shows while it has no status.
    ByHost<std::string> failures;
    // Repositories whose last probe git did not answer in time: none is
    // probed again by itself, since each try holds git for the whole
    // deadline, until the user asks (`retry`).
    std::set<RepoKey> unanswered;
    std::set<RepoKey> in_flight;
    std::set<RepoKey> dirty;
    ByHost<std::shared_ptr<std::atomic<std::size_t>>> network;
    std::map<RepoKey, RepoWatch> watches;
    GitSubscriptions subscriptions;
    // Per window (its id) and watcher, the repository it holds.
    std::map<std::pair<std::uint64_t, ScmWatcher>, RepoKey> watchers;
    std::uint64_t purge_epoch = 0;

    std::uint64_t generation(const RepoKey& k) const;
    std::shared_ptr<const WorkingTreeStatus> status(const RepoKey& k) const;
    const std::string* failure(const RepoKey& k) const { return failures.get(k.host, k.root); }
    bool is_unanswered(const RepoKey& k) const { return unanswered.contains(k); }
    // Lets the next refresh of an unanswered or failed repository start.
    void retry(const RepoKey& k);
    // Raises the change counter, lifts the failure hold, marks a running probe dirty.
    void bump(const RepoKey& k);
    RepoWatch& watch_mut(const RepoKey& k);

    // Whether a probe starts now; when it does, the repository is in flight
    // and the ticket says what the probe is for.
    std::optional<ProbeTicket> begin_refresh(const RepoKey& k, Instant now);
    LandOutcome land_probe(const ProbeTicket& t, ProbeLanding landing, Instant now);

    // Bumps; true when a debounce task of the new `debounce_seq` must start.
    bool invalidate(const RepoKey& k, Instant now);
    DebounceStep debounce(const RepoKey& k, std::uint64_t seq, std::uint64_t epoch, Instant now);

    // Moves each watcher to the repository it wants now (subscribing before
    // releasing); returns the repositories whose last subscription went.
    std::vector<RepoKey> sync_watchers(std::uint64_t window, const std::array<std::optional<RepoKey>, kWatcherCount>& wanted);
    // The watchers of windows not in `open` let go of their repositories.
    std::vector<RepoKey> drop_windows(const std::set<std::uint64_t>& open);
    // Subscribed repositories that need a watch opened now.
    std::vector<RepoKey> unwatched(Instant now) const;
    // A watch open landed: stores it when still wanted; false when it was dropped.
    bool land_watch(const RepoKey& k, std::uint64_t epoch, std::uint64_t purge, std::shared_ptr<WatchSub> sub,
                    Instant now);

    // Hosts with data that the registry no longer holds.
    std::vector<HostId> hosts_gone(const std::vector<HostId>& registered) const;
    void purge_host(HostId host);

    // The repository's network counter, created at 0.
    std::shared_ptr<std::atomic<std::size_t>> network_counter(const RepoKey& k);
};

// One count of a repository's running network operations, held while the
// operation's git command runs.
class NetworkSlot {
public:
    explicit NetworkSlot(std::shared_ptr<std::atomic<std::size_t>> counter) : counter_(std::move(counter)) {
        if (counter_) counter_->fetch_add(1);
    }
    NetworkSlot(NetworkSlot&& o) noexcept : counter_(std::move(o.counter_)) {}
    NetworkSlot& operator=(NetworkSlot&&) = delete;
    ~NetworkSlot() { release(); }
    void release() {
        if (counter_) counter_->fetch_sub(1);
        counter_.reset();
    }

private:
    std::shared_ptr<std::atomic<std::size_t>> counter_;
};

}  // namespace lorv_app::scm
