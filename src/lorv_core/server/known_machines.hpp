#pragma once
// The machines `routes` answers: each one this server relayed a control
// route to, as the route book lists it, then each saved SSH host and each
// alias of the user's ssh configuration no route reached yet, as not
// connected, so a script can name any of them.

#include <string>
#include <vector>

#include "lorv_core/wire/control_records.hpp"

namespace lorv_core::config {
struct Config;
}

namespace lorv_core::server::known_machines {

// The routed machines, then the saved hosts in the settings' order, then
// the aliases as given; a host or alias already routed is not listed again,
// nor an alias of a saved host's name.
std::vector<wire::control::RouteInfo> known_machines(std::vector<wire::control::RouteInfo> routed,
                                                     const config::Config& config,
                                                     const std::vector<std::string>& aliases);

// The same for this process's route book, the settings on disk and the
// aliases of $HOME/.ssh/config.
std::vector<wire::control::RouteInfo> known_machines();

}  // namespace lorv_core::server::known_machines
