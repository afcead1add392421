#pragma once
// Which workspaces still have live panes on their machine's server: an
// application-wide cache of each host's last answer, a throttled sweep that
// asks a host's server for its panes when the answer has grown stale, and a
// query that turns an answer and a workspace's pane ids into a verdict. The
// list request runs on a background worker and is bounded: a server that
// does not answer within 10 s counts as a failed answer.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "lorv_app/terminal/link/route.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/host/host.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::terminal::link {

using lorv_core::config::session::WorkspaceId;
using lorv_core::host::HostId;
using PaneIdSet = std::unordered_set<std::uint64_t>;

enum class PaneLiveness : std::uint8_t {
    Alive,    // at least one of the workspace's panes is alive
    Gone,     // none is known to be alive, or it has none
    Unknown,  // another machine gave no usable answer
};

// How long an answer counts as fresh.
inline constexpr std::chrono::seconds kLocalAnswerLife{2};
inline constexpr std::chrono::seconds kRemoteAnswerLife{10};
inline constexpr std::chrono::seconds kFailedAnswerLife{6};
inline constexpr std::chrono::milliseconds kSweepInterval{250};
// A list request without an answer in this time has failed.
inline constexpr std::chrono::seconds kProbeWait{10};

struct LivenessAnswer {
    // Absent when the request failed or the host had no link.
    std::optional<PaneIdSet> live_panes;
    lorv::ui::Instant answered_at{};
};

class PaneLivenessCache {
public:
    std::unordered_map<HostId, LivenessAnswer> answers;
    std::unordered_set<HostId> probing;

    // Stores an answer and ends the host's request.
    void finish_probe(HostId host, std::optional<PaneIdSet> live_panes, lorv::ui::Instant now);
    // No input or output; cheap enough for every render.
    PaneLiveness liveness(HostId host, std::span<const std::uint64_t> pane_ids) const;
    void forget(HostId host);
    bool is_fresh(HostId host, lorv::ui::Instant now) const;
};

// What the remote-workspace code tells the probe about a host.
class LivenessHosts {
public:
    virtual ~LivenessHosts() = default;
    // Whether the interface holds a link to that host now.
    virtual bool has_link(HostId host) const = 0;
    // The workspace as a pane route needs it; none for a local one.
    virtual std::optional<PaneWorkspace> pane_workspace_for(HostId host, const WorkspaceId& workspace) const = 0;
};

// Whether a sweep may run now (at most one per 250 ms on a thread);
// records the time when it answers true.
bool sweep_due(lorv::ui::Instant now);

// Starts a list request for the host unless its answer is fresh or one is
// running; returns at once. Needs the cache as a global of the app.
void probe_host(lorv::ui::App& app, HostId host, const WorkspaceId& workspace, const LivenessHosts& hosts);

// The blocking request behind a probe: the ids of the panes the server
// reports alive, or none when it fails or stays silent for `wait`.
std::optional<PaneIdSet> list_live_panes(const PaneRoute& route, std::chrono::milliseconds wait = kProbeWait);

}  // namespace lorv_app::terminal::link
