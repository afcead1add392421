#include "lorv_app/window/registry/host_release.hpp"

#include <algorithm>
#include <set>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::window::registry {

namespace log = lorv_core::base::log;
namespace registry = lorv_app::hosts;
using lorv_app::hosts::HostLinks;
using lorv_app::servers::LinkState;
using lorv_app::servers::RemoteLinks;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::HostId;

namespace {

constexpr std::string_view kHostReleaseLog = "lorv_app::window::registry";

std::set<HostId> hosts_in_use(App& app) {
    std::set<HostId> used;
    if (const auto* views = WorkspaceStore::read(app))
        for (const auto& v : views->views)
            if (v.host) used.insert(HostId::from_connection_key(v.host->target.connection_key()));
    return used;
}

bool linked_or_connecting(App& app, HostId host) {
    if (const auto* links = app.try_global<HostLinks>(); links && links->hosts.contains(host)) return true;
    const auto* remote = RemoteLinks::try_get(app);
    if (!remote) return false;
    auto it = remote->links.find(host);
    return it != remote->links.end() && (it->second.state == LinkState::Connecting || it->second.in_flight);
}

}  // namespace

void release_unused_hosts(App& app) {
    const std::set<HostId> used = hosts_in_use(app);
    std::set<HostId> known;
    if (auto* hosts = app.try_global<std::optional<registry::HostRegistry>>(); hosts && *hosts)
        for (HostId id : registry::HostRegistry::ids(*hosts)) known.insert(id);
    if (const auto* links = app.try_global<HostLinks>())
        for (const auto& [id, _] : links->hosts) known.insert(id);
    for (HostId id : known) {
        if (id.is_local() || used.contains(id)) continue;
        log::info(kHostReleaseLog, "releasing the link to {}: no workspace lives there any more", id.debug());
        HostLinks::remove(app, id);
        if (auto* hosts = app.try_global<std::optional<registry::HostRegistry>>())
            registry::HostRegistry::unlink(*hosts, id);
    }
}

std::vector<WorkspaceId> cascade_for_profile(App& app, const lorv_core::base::Uuid& profile) {
    std::vector<WorkspaceId> kept;
    const auto* views = WorkspaceStore::read(app);
    if (!views) return kept;
    const auto shown = WindowRegistry::entries(app);
    for (const WorkspaceId& ws : views->workspaces_via_profile(profile)) {
        if (linked_or_connecting(app, HostId{WorkspaceStore::host_of(app, ws)})) continue;
        if (std::ranges::any_of(shown, [&](const RegistryEntry& e) { return e.workspace == ws; })) continue;
        kept.push_back(ws);
    }
    return kept;
}

}  // namespace lorv_app::window::registry
