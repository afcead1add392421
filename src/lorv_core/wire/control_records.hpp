#pragma once
// The records that replies of the control channel carry and that the server
// keeps beside them: an agent's state in a pane, a route, the server's
// status.

#include <cstdint>
#include <optional>
#include <string>

#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/wire/control_common.hpp"

namespace lorv_core::wire::control {

struct PaneAgentState {
    PaneId pane_id = 0;
    std::optional<config::cli_agent::CLIAgent> agent;
    config::cli_agent::AgentSessionState state;
    bool operator==(const PaneAgentState&) const = default;
};

struct RouteInfo {
    std::string key;
    std::string kind;
    bool connected = false;
    // What the route was opened to, for a client that opens one like it.
    std::optional<config::session::RemoteTarget> target;
    bool operator==(const RouteInfo&) const = default;
};

struct ServerStatus {
    std::uint32_t pid = 0;
    std::uint64_t uptime_secs = 0;
    std::uint64_t panes = 0;
    std::uint32_t control_version = 0;
    std::uint32_t protocol_version = 0;
    std::string build;
    std::string socket;
    // Why machine.json could not be written, while it cannot: layout edits
    // since are held in memory only.
    std::optional<std::string> layout_write_error;
    bool operator==(const ServerStatus&) const = default;
};

}  // namespace lorv_core::wire::control

namespace lorv_core::base::json {

template <>
struct Describe<lorv_core::wire::control::PaneAgentState> {
    using T = lorv_core::wire::control::PaneAgentState;
    static constexpr std::string_view name = "PaneAgentState";
    static constexpr auto fields = std::make_tuple(field("pane_id", &T::pane_id).required(), field("agent", &T::agent),
                                                   field("state", &T::state).required());
};

template <>
struct Describe<lorv_core::wire::control::RouteInfo> {
    using T = lorv_core::wire::control::RouteInfo;
    static constexpr std::string_view name = "RouteInfo";
    static constexpr auto fields = std::make_tuple(field("key", &T::key).required(), field("kind", &T::kind).required(),
                                                   field("connected", &T::connected).required(),
                                                   field("target", &T::target));
};

template <>
struct Describe<lorv_core::wire::control::ServerStatus> {
    using T = lorv_core::wire::control::ServerStatus;
    static constexpr std::string_view name = "ServerStatus";
    static constexpr auto fields = std::make_tuple(
        field("pid", &T::pid).required(), field("uptime_secs", &T::uptime_secs).required(),
        field("panes", &T::panes).required(), field("control_version", &T::control_version).required(),
        field("protocol_version", &T::protocol_version).required(), field("build", &T::build),
        field("socket", &T::socket), field("layout_write_error", &T::layout_write_error));
};

}  // namespace lorv_core::base::json
