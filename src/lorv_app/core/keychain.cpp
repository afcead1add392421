/*
 * Stores, looks up and clears passwords through libsecret, keyed by a service and an account. The
 * three methods share one schema and one pattern: copy the views into strings, make a synchronous
 * call that blocks the calling thread, and turn a GError into a CredentialError. No state is held
 * between calls.
 */
#include "lorv_app/core/keychain.hpp"

#include <libsecret/secret.h>

#include "lorv_core/base/text.hpp"

namespace lorv_app::core::keychain {

namespace {

const SecretSchema* schema() {
    // Items are found by this schema name and these attributes, so changing either would leave
    // stored credentials unfound. The entry with a null name ends the attribute list.
    static const SecretSchema s = {
        "org.lorv.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Errors of the D-Bus connection mean the store could not be reached at all.
CredentialError from_gerror(GError* error) {
    // Takes ownership of the error: its message is copied first, because g_error_free releases it.
    std::string message = error && error->message ? error->message : "unknown error";
    bool unreachable = error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR);
    if (error) g_error_free(error);
    return CredentialError{(unreachable ? "Couldn't access platform storage: " : "Platform failure: ") + message};
}

}  // namespace

CredentialResult<std::optional<std::string>> OsCredentialStore::get(std::string_view service, std::string_view account) {
    // A string_view need not end in a null character, which the C functions require.
    std::string s(service), a(account);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                                                nullptr);
    // A null secret alone does not tell failure from absence, so the error is checked first; null
    // without an error means no such item, a success with an empty optional.
    if (error) return std::unexpected(from_gerror(error));
    if (!secret) return std::optional<std::string>();
    std::string value(secret);
    // The buffer belongs to libsecret's allocator and needs its own free function, which also
    // wipes it.
    secret_password_free(secret);
    if (!lorv_core::base::text::is_valid_utf8(value))
        return std::unexpected(CredentialError{"Password data is not valid UTF-8"});
    return std::optional<std::string>(std::move(value));
}

CredentialResult<void> OsCredentialStore::set(std::string_view service, std::string_view account,
                                              std::string_view secret) {
    std::string s(service), a(account), v(secret);
    // The label is only for display in keyring tools; lookups go by the attributes. Storing again
    // under the same attributes replaces the item.
    std::string label = s + " " + a;
    GError* error = nullptr;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr, &error,
                               "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return std::unexpected(from_gerror(error));
    return {};
}

CredentialResult<void> OsCredentialStore::remove(std::string_view service, std::string_view account) {
    std::string s(service), a(account);
    GError* error = nullptr;
    // The returned flag is not used: when nothing matches, no error is set, so removing an absent
    // credential succeeds.
    secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return std::unexpected(from_gerror(error));
    return {};
}

}  // namespace lorv_app::core::keychain
