#include "lorv_app/hosts/host_registry.hpp"

#include "lorv_core/host/local_host.hpp"

namespace lorv_app::hosts {

HostRegistry::HostRegistry() { hosts_[HostId::local()] = lorv_core::host::local::LocalHost::shared(); }

HostRegistry& HostRegistry::ensure(std::optional<HostRegistry>& global) {
    if (!global) global.emplace();
    return *global;
}

std::shared_ptr<Host> HostRegistry::get(std::optional<HostRegistry>& global, HostId id) {
    ensure(global);
    return lookup(global, id);
}

std::vector<HostId> HostRegistry::ids(std::optional<HostRegistry>& global) {
    std::vector<HostId> out;
    for (const auto& [id, host] : ensure(global).hosts_) out.push_back(id);
    return out;
}

std::shared_ptr<Host> HostRegistry::lookup(const std::optional<HostRegistry>& global, HostId id) {
    if (!global) return id.is_local() ? lorv_core::host::local::LocalHost::shared() : nullptr;
    auto it = global->hosts_.find(id);
    return it == global->hosts_.end() ? nullptr : it->second;
}

void HostRegistry::link(std::optional<HostRegistry>& global, std::shared_ptr<Host> host) {
    if (!host) return;
    HostId id = host->id();
    ensure(global).hosts_[id] = std::move(host);
}

void HostRegistry::unlink(std::optional<HostRegistry>& global, HostId id) {
    if (id.is_local()) return;
    ensure(global).hosts_.erase(id);
}

}  // namespace lorv_app::hosts
