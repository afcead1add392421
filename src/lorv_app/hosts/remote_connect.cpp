#include "lorv_app/hosts/remote_connect.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_app::hosts {

namespace {

namespace install = lorv_core::wire::install;
using lorv_core::base::ErrorKind;

struct RouteOrigin {
    std::string key;
    RemoteTarget target;
    HostId host;
};

// Each table has its own lock; none is held while another is taken.
struct Origins {
    std::mutex mu;
    std::vector<RouteOrigin> list;
};
struct Progress {
    std::mutex mu;
    std::vector<std::pair<HostId, InstallPhase>> list;
};

Origins& origins() {
    static auto* o = new Origins;  // read by negotiating threads until the process ends
    return *o;
}
Progress& progress() {
    static auto* p = new Progress;
    return *p;
}

std::optional<RouteOrigin> find_origin(std::string_view key) {
    Origins& o = origins();
    std::lock_guard lock(o.mu);
    auto it = std::ranges::find_if(o.list, [&](const RouteOrigin& e) { return e.key == key; });
    if (it == o.list.end()) return std::nullopt;
    return *it;
}

}  // namespace

std::string target_label(App& app, const RemoteTarget& target) {
    if (const auto* views = lorv_app::workspaces::WorkspaceStore::read(app))
        for (const auto& v : views->views)
            if (v.host && v.host->target == target) return v.host->route_label(target.display());
    return target.display();
}

std::optional<std::string> HostLinks::home(App& app, HostId host) {
    const auto* links = app.try_global<HostLinks>();
    if (!links) return std::nullopt;
    auto it = links->homes.find(host);
    if (it == links->homes.end()) return std::nullopt;
    return it->second;
}

void HostLinks::insert(App& app, HostId host, std::shared_ptr<lorv_core::host::Host> handle, std::string home) {
    if (!app.has_global<std::optional<HostRegistry>>())
        app.set_global(std::optional<HostRegistry>{});
    HostRegistry::link(*app.try_global<std::optional<HostRegistry>>(), handle);
    HostLinks& links = of(app);
    links.hosts[host] = std::move(handle);
    links.homes[host] = std::move(home);
}

void HostLinks::remove(App& app, HostId host) {
    HostLinks& links = of(app);
    links.hosts.erase(host);
    // The home stays known: a machine's tabs keep reading their paths from
    // it while the link is down, and a new link reports it again.
    if (host.is_local()) return;
    if (auto* hosts = app.try_global<std::optional<HostRegistry>>()) HostRegistry::unlink(*hosts, host);
    lorv_app::hooks::Seams::of(app).remote.drop_server_link(app, host);
}

HostLinks& HostLinks::of(App& app) {
    if (!app.has_global<HostLinks>()) app.set_global(HostLinks{});
    return *app.try_global<HostLinks>();
}

void GuiInstallProgress::report(std::string_view host, const InstallPhase& phase) {
    const HostId id = origin_host(host).value_or(HostId::from_connection_key(host));
    Progress& p = progress();
    std::lock_guard lock(p.mu);
    auto it = std::ranges::find_if(p.list, [&](const auto& e) { return e.first == id; });
    if (it != p.list.end())
        it->second = phase;
    else
        p.list.emplace_back(id, phase);
}

void register_hooks(App& app) {
    install::set_install_confirm(std::make_shared<GuiInstallConfirm>());
    install::set_install_progress(std::make_shared<GuiInstallProgress>());
    (void)HostLinks::of(app);
}

lorv_core::base::Result<RouteHeader> route_to(const RemoteTarget& target) {
    namespace router = lorv_core::wire::router;
    if (const auto* program = std::get_if<RemoteTarget::LocalStdio>(&target.kind))
        return RouteHeader::local_stdio(program->program, program->args);
    // Refused here as the SSH tabs refuse them, before any ssh sees them.
    namespace ssh_profile = lorv_core::config::ssh_profile;
    if (const auto* a = std::get_if<RemoteTarget::Alias>(&target.kind)) LORV_TRY_VOID(ssh_profile::check_ssh_word("host", a->alias));
    if (const auto* d = std::get_if<RemoteTarget::Direct>(&target.kind)) {
        LORV_TRY_VOID(ssh_profile::check_ssh_word("host", d->host));
        LORV_TRY_VOID(ssh_profile::check_ssh_word("user", d->user));
    }
    return RouteHeader{router::Ssh{target}, std::nullopt, router::RouteChannel::Control, router::RouteAction::Forward};
}

lorv_core::base::Result<RouteHeader> control_route(const RemoteTarget& target) {
    auto header = LORV_TRY(route_to(target));
    note_origin(header, target);
    return header;
}

std::string origin_key(const RouteHeader& header) {
    if (const auto* ssh = std::get_if<lorv_core::wire::router::Ssh>(&header.target)) return ssh->machine.connection_key();
    return "local-stdio:" + std::get<lorv_core::wire::router::LocalStdio>(header.target).program;
}

void note_origin(const RouteHeader& header, const RemoteTarget& target) {
    std::string key = origin_key(header);
    Origins& o = origins();
    std::lock_guard lock(o.mu);
    auto it = std::ranges::find_if(o.list, [&](const RouteOrigin& e) { return e.key == key; });
    if (it != o.list.end()) {
        it->target = target;
        it->host = target.host_id();
        return;
    }
    o.list.push_back(RouteOrigin{std::move(key), target, target.host_id()});
}

std::optional<HostId> origin_host(std::string_view key) {
    auto found = find_origin(key);
    if (!found) return std::nullopt;
    return found->host;
}

std::optional<RemoteTarget> origin_target(std::string_view key) {
    auto found = find_origin(key);
    if (!found) return std::nullopt;
    return std::move(found->target);
}

std::optional<InstallPhase> install_progress_for(HostId host) {
    Progress& p = progress();
    std::lock_guard lock(p.mu);
    auto it = std::ranges::find_if(p.list, [&](const auto& e) { return e.first == host; });
    if (it == p.list.end()) return std::nullopt;
    return it->second;
}

void clear_install_progress(HostId host) {
    Progress& p = progress();
    std::lock_guard lock(p.mu);
    std::erase_if(p.list, [&](const auto& e) { return e.first == host; });
}

}  // namespace lorv_app::hosts
