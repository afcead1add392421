#pragma once
// The Info tab's question to a pane's server: which processes run in the
// pane and which ports they listen on, and, for a pane on another machine,
// the link's round-trip time. Blocking: runs on a host-operation worker.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "lorv_core/host/host.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_app::right_panel {

// How long the local server may take to accept the question and to answer
// it; past it the pane's ports count as not known.
inline constexpr std::chrono::milliseconds kLocalProcsWait{2000};

struct ProcsAnswer {
    std::optional<lorv_core::wire::protocol::PaneProcs> procs;  // none: the host cannot list them
    std::optional<std::chrono::microseconds> rtt;
    bool rtt_asked = false;
};

// With a host: its own listing (none from a host too old to list) and its
// link's round-trip time. Without one: the local server, whose failure (no
// server, no answer within `wait`, a wrong reply) gives an empty listing
// whose probe is unavailable.
ProcsAnswer query_procs(const std::shared_ptr<lorv_core::host::Host>& host, std::uint64_t pane_id,
                        std::chrono::milliseconds wait = kLocalProcsWait);

}  // namespace lorv_app::right_panel
