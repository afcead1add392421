#include "lorv_core/platform/secret_store.hpp"

#include <libsecret/secret.h>

#include "lorv_core/base/text.hpp"

namespace lorv_core::platform {

namespace {

const SecretSchema* schema() {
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
std::unexpected<base::Error> from_gerror(GError* error) {
    std::string message = error->message ? error->message : "unknown error";
    const bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
    g_error_free(error);
    if (unreachable) return base::fail(base::ErrorKind::NotConnected, "Couldn't access platform storage: " + message);
    return base::fail(base::ErrorKind::Other, "Platform failure: " + message);
}

}  // namespace

base::Result<std::optional<std::string>> secret_get(std::string_view service, std::string_view account) {
    const std::string s(service), a(account);
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return from_gerror(error);
    if (!secret) return std::optional<std::string>();
    std::string value(secret);
    secret_password_free(secret);
    if (!base::text::is_valid_utf8(value)) return base::fail(base::ErrorKind::InvalidData, "Password data is not valid UTF-8");
    return std::optional<std::string>(std::move(value));
}

base::Result<void> secret_set(std::string_view service, std::string_view account, std::string_view secret) {
    const std::string s(service), a(account), v(secret);
    const std::string label = s + " " + a;
    GError* error = nullptr;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr, &error,
                               "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return from_gerror(error);
    return {};
}

base::Result<void> secret_delete(std::string_view service, std::string_view account) {
    const std::string s(service), a(account);
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return from_gerror(error);
    return {};
}

}  // namespace lorv_core::platform
