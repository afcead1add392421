#pragma once
// The secrets of a route to a host: the route's ssh is given this program
// as its SSH_ASKPASS (forced, so ssh never looks for a terminal) and, in its
// environment, the keychain names of what it may be asked: the password of
// the host (its own item, else its endpoint's), a passphrase the host names,
// and whether a key's passphrase saved by the settings (kept under the key
// file's contents) may answer a question that names that key. Asked, the
// helper reads that one item from the Secret Service and writes it to its
// standard output, which only ssh reads; it is written nowhere else. A
// password never answers a passphrase question nor the other way round, and
// a question that is not for a secret (a host key to accept) is refused.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/config/keychain.hpp"

namespace lorv_core::wire::router::ssh {

inline constexpr std::string_view kAskpassPassword = "LORV_ASKPASS_PASSWORD";
inline constexpr std::string_view kAskpassPassphrase = "LORV_ASKPASS_PASSPHRASE";
inline constexpr std::string_view kAskpassKeys = "LORV_ASKPASS_KEYS";

// What a route's helper may answer.
struct Secrets {
    // The account of the password (kPasswordService).
    std::optional<std::string> password;
    // The account of a passphrase the host names (kKeyPassphraseService).
    std::optional<std::string> passphrase;
    // A passphrase question about a key file is answered with what the
    // settings keep for that key.
    bool key_passphrases = false;

    bool any() const { return password || passphrase || key_passphrases; }
    bool operator==(const Secrets&) const = default;
};

// What the route's ssh is run with: the helper, forced, and the items' names.
std::vector<std::pair<std::string, std::optional<std::string>>> askpass_env(const Secrets& secrets,
                                                                            const std::string& helper);
// Whether ssh's question asks for a password or a passphrase.
bool asks_for_secret(std::string_view question);
// Whether it asks for a secret of that kind: a password for a password, a
// passphrase or a PIN for a key's passphrase.
bool asks_for(config::keychain::CredentialKind kind, std::string_view question);
// The key file a passphrase question names ("Enter passphrase for key
// '/home/ann/.ssh/id': "); none for another question.
std::optional<std::string> asked_key_file(std::string_view question);
// The keychain item (service, account) that answers the question; none
// when nothing may.
std::optional<std::pair<std::string, std::string>> answering_item(const Secrets& secrets, std::string_view question);
// When this process runs as the helper (its environment names secrets):
// its exit status; none otherwise.
std::optional<int> askpass_main(int argc, char** argv);

}  // namespace lorv_core::wire::router::ssh
