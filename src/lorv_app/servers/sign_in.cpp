#include "lorv_app/servers/sign_in.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/ssh/private_keys.hpp"
#include "lorv_app/ssh/ssh_config.hpp"
#include "lorv_core/config/keychain.hpp"
#include "lorv_core/config/ssh_config.hpp"
#include "lorv_core/wire/route_ssh.hpp"

namespace lorv_app::servers {

namespace kc = lorv_core::config::keychain;
namespace router = lorv_core::wire::router;

namespace {

// The endpoint's account of an alias as `ssh -G` resolves it, asked again
// only when the ssh configuration's top file changed.
std::optional<std::string> alias_account(const std::string& alias) {
    struct Known {
        std::vector<ssh::Stamp> stamps;
        std::optional<std::string> account;
    };
    static std::mutex mu;
    static std::map<std::string, Known> known;
    const auto home = lorv_core::config::ssh_config::home_dir();
    if (!home) return std::nullopt;
    auto stamps = ssh::stamps_of({lorv_core::config::ssh_config::top_file(*home)});
    std::lock_guard lock(mu);
    auto it = known.find(alias);
    if (it == known.end() || it->second.stamps != stamps) {
        std::optional<std::string> account;
        if (auto e = router::ssh::alias_endpoint(alias)) account = kc::endpoint_account(e->user, e->host, e->port);
        it = known.insert_or_assign(alias, Known{std::move(stamps), std::move(account)}).first;
    }
    return it->second.account;
}

}  // namespace

bool sign_in_refused(std::string_view error) {
    // ssh's words for every method the host offered having failed, and for
    // a host that stopped listening to our tries.
    return error.find("Permission denied") != std::string_view::npos ||
           error.find("Too many authentication failures") != std::string_view::npos;
}

bool host_key_refused(std::string_view error) {
    // ssh's words for a host key it does not know (or that changed), which
    // only a terminal may be asked to accept.
    return error.find("Host key verification failed") != std::string_view::npos;
}

std::optional<std::string> route_password_account(lorv::ui::App& app, const RemoteTarget& target) {
    if (const auto* d = std::get_if<RemoteTarget::Direct>(&target.kind)) return kc::endpoint_account(d->user, d->host, d->port);
    if (const auto* a = std::get_if<RemoteTarget::Alias>(&target.kind)) return alias_account(a->alias);
    const auto* p = std::get_if<RemoteTarget::Profile>(&target.kind);
    const auto* config = app.try_global<lorv_app::config::Config>();
    if (!p || !config) return std::nullopt;
    auto it = std::ranges::find_if(config->ssh_profiles, [&](const auto& s) { return s.id == p->id; });
    if (it == config->ssh_profiles.end()) return std::nullopt;
    // A passphrase the host names does not stand in for its password.
    if (it->credential_ref && it->credential_ref->kind == kc::CredentialKind::Password) return it->credential_ref->account;
    return kc::endpoint_account(it->user, it->host, it->port);
}

std::optional<std::string> route_locked_key(lorv::ui::App& app, const RemoteTarget& target) {
    // The keys ssh tries when the host names none.
    static const std::vector<std::string> kDefaultKeys = {"~/.ssh/id_rsa", "~/.ssh/id_ecdsa", "~/.ssh/id_ecdsa_sk",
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
