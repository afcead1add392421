#pragma once
// The secret of a route to a host with a saved password or key passphrase:
// the route's ssh is given this program as its SSH_ASKPASS (forced, so ssh
// never looks for a terminal) and, in its environment, the keychain name of
// that host's secret. Asked, the helper reads that one item from the
// Secret Service and writes it to its standard output, which only ssh
// reads; it is written nowhere else. A question that is not for a secret
// (a host key to accept) is refused, so a password never answers it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/config/keychain.hpp"

namespace lorv_core::wire::router::ssh {

inline constexpr std::string_view kAskpassService = "LORV_ASKPASS_SERVICE";
inline constexpr std::string_view kAskpassAccount = "LORV_ASKPASS_ACCOUNT";

// The service the secret of that kind is kept under.
std::string_view secret_service(config::keychain::CredentialKind kind);
// What the route's ssh is run with: the helper, forced, and the item's name.
std::vector<std::pair<std::string, std::optional<std::string>>> askpass_env(const config::keychain::CredentialRef& secret,
                                                                           const std::string& helper);
// Whether ssh's question asks for a password or a passphrase.
bool asks_for_secret(std::string_view question);
// Whether it asks for a secret of that kind: a password for a password, a
// passphrase or a PIN for a key's passphrase.
bool asks_for(config::keychain::CredentialKind kind, std::string_view question);
// When this process runs as the helper (its environment names an item):
// its exit status; none otherwise.
std::optional<int> askpass_main(int argc, char** argv);

}  // namespace lorv_core::wire::router::ssh
