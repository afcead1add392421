#pragma once
// What the supervisor of the links to other machines starts: a launch
// attempt (open the machine's control link, attach its open workspaces,
// then bring its windows in line), an attachment of one workspace on a
// link that is up, and the relinks of panes whose pane link died. Each runs
// its blocking part on the background pool and lands on the interface
// thread, where a result whose machine no open window uses any more (or
// that names another target by now) is dropped.

#include <memory>
#include <string>
#include <vector>

#include "lorv_app/servers/remote_links.hpp"

namespace lorv_core::host::remote {
class RemoteHost;
}
namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::servers {

using lorv::ui::App;
using lorv_app::servers::LaunchRequest;
using lorv_core::config::HostId;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WorkspaceId;

// Starts a launch attempt for the machine; its end lands through
// `RemoteLinks::land_launch`.
void launch_attempt(App& app, LaunchRequest request);

// Attaches one workspace on the machine's live link.
void pump_attachments(App& app, std::shared_ptr<lorv_core::host::remote::RemoteHost> host, const WorkspaceId& ws,
                      std::string store_key, HostId h);

// The success half of a launch attempt's landing: the link is registered,
// the machine's views follow its workspace list, and every open workspace of
// the machine is attached, re-pulled and its panes relinked.
void land_connected(App& app, const LaunchRequest& request, const lorv_app::servers::LaunchOutcome& outcome);

// The open workspaces of a machine, each with its store key, in the stored
// order of the window views. Nothing for this computer.
std::vector<std::pair<WorkspaceId, std::string>> workspaces_on(App& app, HostId h);

// The panes of the first open window that shows the workspace, tab by tab.
std::vector<lorv::ui::Entity<terminal::view::TerminalView>> panes_of(App& app, const WorkspaceId& ws);

// Whether the result of a flow started for (host, target) still applies:
// an open window of the workspace store shows a workspace of that machine
// under that target.
bool still_wanted(App& app, HostId host, const RemoteTarget& target);

}  // namespace lorv_app::servers
