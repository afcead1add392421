#include "lorv_core/wire/route_askpass.hpp"

#include <unistd.h>

#include <cstdlib>

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/secret_store.hpp"

namespace lorv_core::wire::router::ssh {

namespace keychain = config::keychain;

namespace {

// Key files are small; anything larger is not a private key.
constexpr std::size_t kMaxKeyFile = 1 << 20;

std::optional<std::string> env_text(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

}  // namespace

std::vector<std::pair<std::string, std::optional<std::string>>> askpass_env(const Secrets& secrets,
                                                                            const std::string& helper) {
    return {{"SSH_ASKPASS", helper},
            {"SSH_ASKPASS_REQUIRE", "force"},
            {std::string(kAskpassPassword), secrets.password},
            {std::string(kAskpassPassphrase), secrets.passphrase},
            {std::string(kAskpassKeys), secrets.key_passphrases ? std::optional<std::string>("1") : std::nullopt}};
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

std::optional<std::string> asked_key_file(std::string_view question) {
    if (!asks_for(keychain::CredentialKind::KeyPassphrase, question)) return std::nullopt;
    constexpr std::string_view kLead = "passphrase for key '";
    const auto at = question.find(kLead);
    const auto end = question.rfind('\'');
    if (at == std::string_view::npos || end == std::string_view::npos || end <= at + kLead.size()) return std::nullopt;
    return std::string(question.substr(at + kLead.size(), end - at - kLead.size()));
}

std::optional<std::pair<std::string, std::string>> answering_item(const Secrets& secrets, std::string_view question) {
    if (asks_for(keychain::CredentialKind::Password, question)) {
        if (!secrets.password) return std::nullopt;
        return std::pair(std::string(keychain::kPasswordService), *secrets.password);
    }
    if (!asks_for(keychain::CredentialKind::KeyPassphrase, question)) return std::nullopt;
    if (secrets.passphrase) return std::pair(std::string(keychain::kKeyPassphraseService), *secrets.passphrase);
    if (!secrets.key_passphrases) return std::nullopt;
    auto file = asked_key_file(question);
    if (!file) return std::nullopt;
    // The settings keep a passphrase under the key's exact bytes.
    auto bytes = platform::read_file(file->c_str(), kMaxKeyFile);
    if (!bytes) return std::nullopt;
    return std::pair(std::string(keychain::kKeyPassphraseService), keychain::key_account_from_contents(*bytes));
}

std::optional<int> askpass_main(int argc, char** argv) {
    const Secrets secrets{env_text(kAskpassPassword), env_text(kAskpassPassphrase), env_text(kAskpassKeys) == "1"};
    if (!secrets.any()) return std::nullopt;
    if (argc < 2) return 1;
    auto item = answering_item(secrets, argv[1]);
    if (!item) return 1;
    auto secret = platform::secret_get(item->first, item->second);
    if (!secret || !*secret) return 1;
    std::string out = **secret + "\n";
    return platform::write_all(STDOUT_FILENO, out) ? 0 : 1;
}

}  // namespace lorv_core::wire::router::ssh
