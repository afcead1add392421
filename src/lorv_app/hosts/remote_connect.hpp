#pragma once
// What the interface knows of the machines it links to through the local
// server: the live host links with the home each machine reported, the
// routes built to local server programs (so that a machine the local server
// names by its route can be reached again), the latest install phase of
// each machine, and the interface's own hooks for installing a server
// there. The hook tables are process-wide (the hooks run on the thread that
// negotiates a route); `HostLinks` belongs to the interface thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_core/base/error.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/host/host.hpp"
#include "lorv_core/wire/install.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::hosts {

using lorv::ui::App;
using lorv_core::config::HostId;
using lorv_core::config::session::RemoteTarget;
using lorv_core::wire::install::InstallPhase;
using lorv_core::wire::router::RouteHeader;

// The live links to other machines: each host's handle, and the home
// directory its server last reported (kept while the link is down).
struct HostLinks {
    std::map<HostId, std::shared_ptr<lorv_core::host::Host>> hosts;
    std::map<HostId, std::string> homes;

    // None before any link was made; never creates the table.
    static std::optional<std::string> home(App& app, HostId host);
    static void insert(App& app, HostId host, std::shared_ptr<lorv_core::host::Host> handle, std::string home);
    // Also drops the machine's control link; this computer's stays. The
    // home stays.
    static void remove(App& app, HostId host);
    static HostLinks& of(App& app);
};

// The interface approves every installation of its own server that a route
// asks about: the user asked to reach that machine.
class GuiInstallConfirm final : public lorv_core::wire::install::InstallConfirm {
public:
    lorv_core::wire::install::InstallDecision confirm(const lorv_core::wire::install::InstallRequest&) override {
        return lorv_core::wire::install::InstallDecision::Approve;
    }
};
// Records each machine's latest install phase for drawing.
class GuiInstallProgress final : public lorv_core::wire::install::InstallProgress {
public:
    void report(std::string_view host, const InstallPhase& phase) override;
};

// Installs the two hooks in place of the silent defaults and makes sure
// `HostLinks` exists; repeating it changes nothing.
void register_hooks(App& app);

// The route to a machine (control channel, forward): a local program as it
// is, any SSH target over the local server's ssh. Hosts and users ssh could
// read as an option are refused.
lorv_core::base::Result<RouteHeader> route_to(const RemoteTarget& target);
// route_to, remembered as that machine's origin.
lorv_core::base::Result<RouteHeader> control_route(const RemoteTarget& target);
// "local-stdio:" followed by the header's program; an SSH machine's
// connection key.
std::string origin_key(const RouteHeader& header);
void note_origin(const RouteHeader& header, const RemoteTarget& target);
std::optional<HostId> origin_host(std::string_view key);
std::optional<RemoteTarget> origin_target(std::string_view key);

// The name people know the target's machine by: the route label of a
// stored window view that reaches it (the saved profile's name or its
// endpoint), else the target written out.
std::string target_label(App& app, const RemoteTarget& target);

std::optional<InstallPhase> install_progress_for(HostId host);
void clear_install_progress(HostId host);

}  // namespace lorv_app::hosts
