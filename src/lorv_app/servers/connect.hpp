#pragma once
// Linking the interface to the server of another machine through the local
// server: the local server is made sure of, a route to the machine's
// control socket is negotiated on its pane socket, the control handshake
// runs over the relayed stream, and the machine's workspace list is pulled.
// `connect_blocking` blocks for all of that and runs on background workers
// only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/layout/machine.hpp"
#include "lorv_core/wire/route.hpp"

namespace lorv_core::host::remote {
class RemoteHost;
}

namespace lorv_app::servers {

using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WorkspaceId;

// One workspace of a connected machine.
struct RemoteWorkspaceRow {
    std::string name;
    WorkspaceId id;
    std::size_t panes = 0;
    std::uint64_t last_active = 0;
    bool operator==(const RemoteWorkspaceRow&) const = default;
};

struct Connected {
    std::shared_ptr<lorv_core::host::remote::RemoteHost> host;
    std::string home;
    std::vector<RemoteWorkspaceRow> rows;
    // The machine's tree as pulled, for the mirror.
    lorv_core::layout::machine::Machine tree;
};

// Either the link, or the text that says why there is none.
struct ConnectResult {
    std::optional<Connected> connected;
    std::string error;
};

ConnectResult connect_blocking(const RemoteTarget& target, const lorv_core::wire::router::RouteHeader& header,
                               const std::string& machine);

// The machine's workspaces as rows, the last used first (ties in tree order).
std::vector<RemoteWorkspaceRow> rows_of(const lorv_core::layout::machine::Machine& tree);

// Refreshes the coding-agent hooks on a newly linked machine, once per
// machine and process, on a thread "lorv-agent-hooks" joined at exit.
void refresh_agent_hooks_once(std::shared_ptr<lorv_core::host::remote::RemoteHost> host, std::string home);

// What the user reads when the handshake over a route failed: a route's
// refusal in its program's own words ("lorv is not installed on {machine}"
// for a far machine without a server), anything else as an answer that was
// not a lorv server's.
std::string handshake_failure(const lorv_core::base::Error& error, const std::string& machine);

// The user's words for a control-dialect refusal from `machine`: "{machine}
// runs lorv {its build}; this app needs {this build}"; none for another text.
std::optional<std::string> dialect_complaint(std::string_view refusal, const std::string& machine);

using lorv_app::i18n::human_bytes;

// This computer's name as every control hello carries it: the host name,
// else "a lorv client". Worked out once per process.
const std::string& client_hostname();

}  // namespace lorv_app::servers
