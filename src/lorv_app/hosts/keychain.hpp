#pragma once
// The interface's only way to keep secrets (SSH passwords, key passphrases,
// the texts password triggers type): items of the desktop's Secret Service,
// found by a service and an account name. There is no clear-text fallback:
// without a Secret Service every call fails. Calls block until the service
// answers (it may ask the user to unlock), so the interface runs them on
// background work.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_ui/app.hpp"

namespace lorv_app::hosts {

// The store's description of what failed.
struct CredentialError {
    std::string text;
    // "credential store error: {text}"
    std::string to_string() const { return "credential store error: " + text; }
};

template <class T>
using CredentialResult = std::expected<T, CredentialError>;

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Nothing when no such item exists.
    virtual CredentialResult<std::optional<std::string>> get(std::string_view service, std::string_view account) = 0;
    // Replaces an existing item's secret.
    virtual CredentialResult<void> set(std::string_view service, std::string_view account, std::string_view secret) = 0;
    // Succeeds also when no such item exists.
    virtual CredentialResult<void> remove(std::string_view service, std::string_view account) = 0;
};

// The Secret Service of the user's session (the system's secret store,
// lorv_core::platform::secret_*), its failures as the store's texts.
class OsCredentialStore final : public CredentialStore {
public:
    CredentialResult<std::optional<std::string>> get(std::string_view service, std::string_view account) override;
    CredentialResult<void> set(std::string_view service, std::string_view account, std::string_view secret) override;
    CredentialResult<void> remove(std::string_view service, std::string_view account) override;
};

// The store every window's features use: the Secret Service unless a test
// replaces it.
std::shared_ptr<CredentialStore> credential_store(lorv::ui::App& app);
void set_credential_store(lorv::ui::App& app, std::shared_ptr<CredentialStore> store);

}  // namespace lorv_app::hosts
