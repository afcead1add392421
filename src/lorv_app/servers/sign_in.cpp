#include "lorv_app/servers/sign_in.hpp"

#include <algorithm>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/ssh/private_keys.hpp"
#include "lorv_core/config/keychain.hpp"

namespace lorv_app::servers {

namespace kc = lorv_core::config::keychain;

bool sign_in_refused(std::string_view error) {
    // ssh's words for every method the host offered having failed, and for
    // a host that stopped listening to our tries.
    return error.find("Permission denied") != std::string_view::npos ||
           error.find("Too many authentication failures") != std::string_view::npos;
}

std::optional<std::string> route_password_account(lorv::ui::App& app, const RemoteTarget& target) {
    if (const auto* d = std::get_if<RemoteTarget::Direct>(&target.kind)) return kc::endpoint_account(d->user, d->host, d->port);
    const auto* p = std::get_if<RemoteTarget::Profile>(&target.kind);
    const auto* config = app.try_global<lorv_app::config::Config>();
    if (!p || !config) return std::nullopt;
    auto it = std::ranges::find_if(config->ssh_profiles, [&](const auto& s) { return s.id == p->id; });
    if (it == config->ssh_profiles.end()) return std::nullopt;
    if (it->credential_ref)
        return it->credential_ref->kind == kc::CredentialKind::Password ? std::optional(it->credential_ref->account) : std::nullopt;
    return kc::endpoint_account(it->user, it->host, it->port);
}

std::optional<std::string> route_locked_key(lorv::ui::App& app, const RemoteTarget& target) {
    // The keys ssh tries when the host names none.
    static const std::vector<std::string> kDefaultKeys = {"~/.ssh/id_rsa",     "~/.ssh/id_ecdsa", "~/.ssh/id_ecdsa_sk",
                                                          "~/.ssh/id_ed25519", "~/.ssh/id_ed25519_sk"};
    if (std::holds_alternative<RemoteTarget::Direct>(target.kind)) return lorv_app::ssh::locked_key(kDefaultKeys, true);
    const auto* p = std::get_if<RemoteTarget::Profile>(&target.kind);
    const auto* config = app.try_global<lorv_app::config::Config>();
    if (!p || !config) return std::nullopt;
    auto it = std::ranges::find_if(config->ssh_profiles, [&](const auto& s) { return s.id == p->id; });
    if (it == config->ssh_profiles.end()) return std::nullopt;
    // A saved passphrase is typed by the route's helper.
    if (it->credential_ref && it->credential_ref->kind == kc::CredentialKind::KeyPassphrase) return std::nullopt;
    if (it->identity_files.empty()) return lorv_app::ssh::locked_key(kDefaultKeys, true);
    return lorv_app::ssh::locked_key(it->identity_files, false);
}

bool opens_as_ssh_tab(const RemoteTarget& target) { return !std::holds_alternative<RemoteTarget::LocalStdio>(target.kind); }

}  // namespace lorv_app::servers
