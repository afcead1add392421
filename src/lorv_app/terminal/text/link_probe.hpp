#pragma once
// Which paths written in a pane exist on the pane's machine, as far as its
// host has answered. The file system is never asked on the interface
// thread: a path not answered yet is queued, sent to the host in one batch
// and known once the answer lands.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lorv_core/host/host.hpp"

namespace lorv_app::terminal::text {

using lorv_core::host::HostId;
using Clock = std::chrono::steady_clock;

enum class Existence { File,
                       Directory,
                       Missing };

// What the host answered for one path: a directory, another entry, or an
// error (nothing there, or nothing readable).
Existence existence_of(const lorv_core::base::Result<lorv_core::host::Meta>& meta);

class LinkProbeCache {
public:
    // Answers past this many are forgotten at once.
    static constexpr std::size_t kMaxKnown = 512;
    // An answer about this computer is asked again when used after this
    // long, so that a file made or removed since shows.
    static constexpr std::chrono::seconds kLocalRefresh{1};

    // One batch on its way to the host.
    struct Batch {
        std::uint64_t generation = 0;
        std::vector<std::string> paths;
    };

    // Makes the cache the host's, emptying it when it held another host's
    // answers (or none yet).
    void bind(HostId host);
    std::optional<HostId> host() const { return host_; }

    struct Check {
        bool accepted = false;
        bool answered = false;
    };
    // Whether the path is accepted: a file, or a directory when the
    // reference gives no line. An unanswered path is queued (unless on its
    // way) and counts as not accepted.
    Check check(const std::string& path, bool has_line, Clock::time_point now);
    std::optional<Existence> known(const std::string& path) const;

    // The queued paths, now on their way; empty when none are queued.
    Batch take_queued();
    // The answers of a batch: true when one of them is new or changed.
    // Answers of a batch sent for an earlier host are dropped.
    bool land(std::uint64_t generation, const std::vector<std::pair<std::string, Existence>>& answers,
              Clock::time_point now);

    std::size_t known_size() const { return known_.size(); }
    bool is_queued(const std::string& path) const { return queued_.contains(path); }
    bool is_in_flight(const std::string& path) const { return in_flight_.contains(path); }
    std::size_t in_flight() const { return in_flight_.size(); }

private:
    struct Known {
        Existence existence;
        Clock::time_point at;
    };

    std::optional<HostId> host_;
    std::uint64_t generation_ = 0;
    std::map<std::string, Known> known_;
    std::set<std::string> queued_;
    std::set<std::string> in_flight_;
};

}  // namespace lorv_app::terminal::text
