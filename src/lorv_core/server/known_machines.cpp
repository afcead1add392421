#include "lorv_core/server/known_machines.hpp"

#include <algorithm>
#include <set>

#include "lorv_core/config/config.hpp"
#include "lorv_core/config/ssh_config.hpp"
#include "lorv_core/wire/route_book.hpp"

namespace lorv_core::server::known_machines {

using config::session::RemoteTarget;
using wire::control::RouteInfo;

std::vector<RouteInfo> known_machines(std::vector<RouteInfo> routed, const config::Config& config,
                                      const std::vector<std::string>& aliases) {
    std::set<std::string> keys, names;
    for (const auto& r : routed) {
        if (r.target) keys.insert(r.target->connection_key());
        names.insert(r.key);
    }
    auto add = [&](RemoteTarget target, std::string name) {
        if (!keys.insert(target.connection_key()).second) return;
        names.insert(name);
        routed.push_back(RouteInfo{std::move(name), std::string(wire::router::kSshKind), false, std::move(target)});
    };
    for (const auto& p : config.ssh_profiles) {
        RemoteTarget target{RemoteTarget::Profile{p.id}};
        add(target, wire::router::machine_name(target, config));
    }
    for (const auto& alias : aliases)
        if (!names.contains(alias)) add(RemoteTarget{RemoteTarget::Alias{alias}}, alias);
    return routed;
}

std::vector<RouteInfo> known_machines() {
    return known_machines(wire::router::RouteBook::process().list(), config::Config::load_with_outcome().first,
                          config::ssh_config::user_aliases());
}

}  // namespace lorv_core::server::known_machines
