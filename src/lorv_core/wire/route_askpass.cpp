#include "lorv_core/wire/route_askpass.hpp"

#include <unistd.h>

#include <cstdlib>

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/secret_store.hpp"

namespace lorv_core::wire::router::ssh {

namespace keychain = config::keychain;

std::string_view secret_service(keychain::CredentialKind kind) {
    return kind == keychain::CredentialKind::KeyPassphrase ? keychain::kKeyPassphraseService : keychain::kPasswordService;
}

std::vector<std::pair<std::string, std::optional<std::string>>> askpass_env(const keychain::CredentialRef& secret,
                                                                           const std::string& helper) {
    return {{"SSH_ASKPASS", helper},
            {"SSH_ASKPASS_REQUIRE", "force"},
            {std::string(kAskpassService), std::string(secret_service(secret.kind))},
            {std::string(kAskpassAccount), secret.account}};
}

bool asks_for_secret(std::string_view question) {
    const std::string q = base::text::ascii_lower(question);
    // ssh's confirmations end in a yes/no choice; its secrets are asked for
    // by name.
    if (q.find("yes/no") != std::string::npos) return false;
    return q.find("password") != std::string::npos || q.find("passphrase") != std::string::npos ||
           q.find("pin for") != std::string::npos;
}

bool asks_for(keychain::CredentialKind kind, std::string_view question) {
    if (!asks_for_secret(question)) return false;
    const std::string q = base::text::ascii_lower(question);
    const bool password = q.find("password") != std::string::npos;
    // A password is never typed where ssh wants a key's passphrase, nor
    // the other way round.
    return kind == keychain::CredentialKind::Password ? password : !password;
}

std::optional<int> askpass_main(int argc, char** argv) {
    const char* service = std::getenv(std::string(kAskpassService).c_str());
    const char* account = std::getenv(std::string(kAskpassAccount).c_str());
    if (!service || !*service || !account || !*account) return std::nullopt;
    const auto kind = std::string_view(service) == keychain::kKeyPassphraseService ? keychain::CredentialKind::KeyPassphrase
                                                                                   : keychain::CredentialKind::Password;
    if (argc < 2 || !asks_for(kind, argv[1])) return 1;
    auto secret = platform::secret_get(service, account);
    if (!secret || !*secret) return 1;
    std::string out = **secret + "\n";
    return platform::write_all(STDOUT_FILENO, out) ? 0 : 1;
}

}  // namespace lorv_core::wire::router::ssh
