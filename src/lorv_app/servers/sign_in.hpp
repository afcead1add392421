#pragma once
// A route's ssh runs without a terminal, so it cannot ask for a password:
// a host that wants one refuses it in ssh's own words ("Permission
// denied (publickey,password)."). The user can then sign in where ssh can
// ask (an SSH tab of this computer to the same host, whose password line
// the terminal hides) or save the password the route's helper types: the
// one the settings keep for the host's endpoint. Nor can it ask whether to
// trust a host key it does not know ("Host key verification failed."):
// an SSH tab can, and records the key for the routes after it.

#include <optional>
#include <string>
#include <string_view>

#include "lorv_app/servers/host_choices.hpp"

namespace lorv_app::servers {

// Whether ssh's words say the host refused to sign us in.
bool sign_in_refused(std::string_view error);
// Whether ssh's words say it refused the host's key.
bool host_key_refused(std::string_view error);

// The keychain account a route to the target has its helper type the
// password of: a saved host's own password item, else its endpoint's; a
// typed address's endpoint; an alias's endpoint as `ssh -G` resolves it.
// None for a local program, a deleted host and an alias ssh cannot
// resolve.
std::optional<std::string> route_password_account(lorv::ui::App& app, const RemoteTarget& target);

// The key file a route to the target signs in with that is locked by a
// passphrase the route's ssh cannot ask for: a saved host's own key, else
// (and for a typed address) ssh's default keys when every one found is
// locked. None for an alias, whose keys its configuration names.
std::optional<std::string> route_locked_key(lorv::ui::App& app, const RemoteTarget& target);

// Whether an SSH tab of this computer can be opened to the target.
bool opens_as_ssh_tab(const RemoteTarget& target);

}  // namespace lorv_app::servers
