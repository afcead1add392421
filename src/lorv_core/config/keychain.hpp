#pragma once
// Where the secrets of SSH profiles are kept: a reference stored in a
// profile, and the account names under which passwords and key passphrases
// live in the system's secret store (never in config.json).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "lorv_core/base/json_describe.hpp"

namespace lorv_core::config::keychain {

// Service of the password for one endpoint (account: endpoint_account).
inline constexpr std::string_view kPasswordService = "lorv-ssh";
// Service of the passphrase of one private key (account: key_account_from_contents).
inline constexpr std::string_view kKeyPassphraseService = "lorv-ssh-key";
// Service of the secrets password triggers type (account: the rule's credential).
inline constexpr std::string_view kPasswordTriggerService = "lorv-password-trigger";

enum class CredentialKind : std::uint8_t { Password,
                                           KeyPassphrase };

struct CredentialRef {
    CredentialKind kind = CredentialKind::Password;
    std::string account;

    bool operator==(const CredentialRef&) const = default;
};

// "{user}@{host}:{port}", exactly as given: profiles sharing an endpoint
// share one stored password.
std::string endpoint_account(std::string_view user, std::string_view host, std::uint16_t port);

// SHA-512 of the key file's exact bytes as 128 lower-case hex digits: the
// same key under two paths shares one passphrase.
std::string key_account_from_contents(std::string_view bytes);

}  // namespace lorv_core::config::keychain

template <>
struct lorv_core::base::json::EnumNames<lorv_core::config::keychain::CredentialKind> {
    using E = lorv_core::config::keychain::CredentialKind;
    static constexpr std::string_view name = "CredentialKind";
    static constexpr std::array<std::pair<E, std::string_view>, 2> values{{
        {E::Password, "password"},
        {E::KeyPassphrase, "key-passphrase"},
    }};
};
