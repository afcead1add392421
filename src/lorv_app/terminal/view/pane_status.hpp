#pragma once
// What the panes of every window share about their status: the read marks
// of coding-agent results (a result seen in one window is not announced as
// unread again in another), and the git status of the directories panes
// stand in, probed in the background per host and directory.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::terminal::view {

using HostId = lorv_core::config::HostId;

struct AgentReadMark {
    std::optional<std::string> session_id;
    std::optional<std::vector<std::string>> session_argv;
    std::uint64_t seen_seq = 0;
    bool unread = false;
    std::optional<lorv_core::config::cli_agent::AgentStatus> status_seen;
    bool operator==(const AgentReadMark&) const = default;
};

// Keyed by the pane's machine and its pane id.
struct AgentReadMarks {
    std::map<std::pair<std::uint64_t, std::uint64_t>, AgentReadMark> marks;  // host id value, pane id
};

// Which panes a window shows: a view's entity id to its displayed flag,
// which the windows set as they draw.
struct DisplayedRegistry {
    struct Table {
        std::mutex mu;
        std::map<lorv::ui::EntityId, std::shared_ptr<std::atomic<bool>>> flags;
        // Counts the views that came and went, so a window can tell that
        // none did since it last set every flag.
        std::uint64_t generation = 0;
    };
    std::shared_ptr<Table> table = std::make_shared<Table>();
};

struct GitStatusCache {
    using Path = std::filesystem::path;
    using Pair = std::pair<HostId, Path>;
    // A directory known to lie outside any repository keeps an absent root.
    lorv_app::hosts::ByHost<std::optional<Path>> repo_by_dir;
    lorv_app::hosts::ByHost<Path> home_by_repo;
    lorv_app::hosts::ByHost<lorv_core::git::GitStatus> status_by_repo;
    std::set<Pair> probing;
    std::set<Pair> probe_again;
    // When a refresh last started, by repository root (else directory).
    lorv_app::hosts::ByHost<lorv::ui::Instant> probed_at;

    // What the cache holds about `dir`, without probing: none while it was
    // never answered; an absent root when it lies outside any repository.
    std::optional<std::optional<Path>> known_repo_for(HostId host, const Path& dir) const;
};

// A throttled refresh starts nothing while the same repository was probed
// less than this long ago.
inline constexpr auto kGitThrottle = std::chrono::milliseconds(1500);

// Whether a refresh of (host, dir) starts a probe now; records the start.
bool begin_git_probe(GitStatusCache& cache, HostId host, const std::filesystem::path& dir, bool throttle,
                     lorv::ui::Instant now);
// Stores a probe's result; true when one more probe was asked for meanwhile.
bool land_git_probe(GitStatusCache& cache, HostId host, const std::filesystem::path& dir,
                    const std::optional<lorv_core::git::RepoSnapshot>& snapshot, lorv::ui::Instant now);
// Probes the summary of a repository (by its root) again, for every pane
// standing in it: the repository's watch or a git command of the interface
// changed it, whichever pane's probe last read it.
void refresh_repository_summary(lorv::ui::App& app, HostId host, const std::filesystem::path& root);
// The status the cache holds for a pane standing in `dir`.
std::optional<lorv_core::git::GitStatus> cached_git_status(const GitStatusCache& cache, HostId host,
                                                           const std::filesystem::path& dir);

}  // namespace lorv_app::terminal::view
