#include "lorv_app/hosts/keychain.hpp"

#include <type_traits>

#include "lorv_core/platform/secret_store.hpp"

namespace lorv_app::hosts {

namespace {

namespace platform = lorv_core::platform;

// The system store's errors already carry the store's text.
template <class T>
CredentialResult<T> credential(lorv_core::base::Result<T> r) {
    if (!r) return std::unexpected(CredentialError{r.error().to_string()});
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

struct StoreHolder {
    std::shared_ptr<CredentialStore> store;
};

}  // namespace

std::shared_ptr<CredentialStore> credential_store(lorv::ui::App& app) {
    if (auto* h = app.try_global<StoreHolder>(); h && h->store) return h->store;
    set_credential_store(app, std::make_shared<OsCredentialStore>());
    return app.try_global<StoreHolder>()->store;
}

void set_credential_store(lorv::ui::App& app, std::shared_ptr<CredentialStore> store) {
    app.set_global(StoreHolder{std::move(store)});
}

CredentialResult<std::optional<std::string>> OsCredentialStore::get(std::string_view service, std::string_view account) {
    return credential(platform::secret_get(service, account));
}

CredentialResult<void> OsCredentialStore::set(std::string_view service, std::string_view account,
                                              std::string_view secret) {
    return credential(platform::secret_set(service, account, secret));
}

CredentialResult<void> OsCredentialStore::remove(std::string_view service, std::string_view account) {
    return credential(platform::secret_delete(service, account));
}

}  // namespace lorv_app::hosts
