#include "lorv_core/platform/secret_store.hpp"

#include <libsecret/secret.h>

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/shared_library.hpp"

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
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

// libsecret, with GLib and GIO beneath it, is loaded the first time a
// secret is asked for: most runs of the interface never touch the store and
// need not map the libraries at start.
constexpr const char* kLibsecret = "libsecret-1.so.0";

struct Libsecret {
    decltype(&secret_password_lookup_sync) lookup = nullptr;
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_free) free_password = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&g_dbus_error_quark) dbus_error = nullptr;
    decltype(&g_io_error_quark) io_error = nullptr;
};

// Loaded once and kept for the process's life.
base::Result<const Libsecret*> libsecret() {
    static const std::optional<Libsecret> loaded = []() -> std::optional<Libsecret> {
        void* h = load_library(kLibsecret);
        if (!h) return std::nullopt;
        Libsecret l{library_symbol<decltype(l.lookup)>(h, "secret_password_lookup_sync"),
                    library_symbol<decltype(l.store)>(h, "secret_password_store_sync"),
                    library_symbol<decltype(l.clear)>(h, "secret_password_clear_sync"),
                    library_symbol<decltype(l.free_password)>(h, "secret_password_free"),
                    library_symbol<decltype(l.error_free)>(h, "g_error_free"),
                    library_symbol<decltype(l.dbus_error)>(h, "g_dbus_error_quark"),
                    library_symbol<decltype(l.io_error)>(h, "g_io_error_quark")};
        if (!l.lookup || !l.store || !l.clear || !l.free_password || !l.error_free || !l.dbus_error || !l.io_error)
            return std::nullopt;
        return l;
    }();
    if (!loaded)
        return base::fail(base::ErrorKind::NotConnected,
                          std::string("Couldn't access platform storage: ") + kLibsecret + " could not be loaded");
    return &*loaded;
}

// Errors of the D-Bus connection mean the store could not be reached at all.
std::unexpected<base::Error> from_gerror(const Libsecret& lib, GError* error) {
    std::string message = error->message ? error->message : "unknown error";
    const bool unreachable = error->domain == lib.dbus_error() || error->domain == lib.io_error();
    lib.error_free(error);
    if (unreachable) return base::fail(base::ErrorKind::NotConnected, "Couldn't access platform storage: " + message);
    return base::fail(base::ErrorKind::Other, "Platform failure: " + message);
}

}  // namespace

base::Result<std::optional<std::string>> secret_get(std::string_view service, std::string_view account) {
    const Libsecret* lib = LORV_TRY(libsecret());
    const std::string s(service), a(account);
    GError* error = nullptr;
    gchar* secret = lib->lookup(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return from_gerror(*lib, error);
    if (!secret) return std::optional<std::string>();
    std::string value(secret);
    lib->free_password(secret);
    if (!base::text::is_valid_utf8(value)) return base::fail(base::ErrorKind::InvalidData, "Password data is not valid UTF-8");
    return std::optional<std::string>(std::move(value));
}

base::Result<void> secret_set(std::string_view service, std::string_view account, std::string_view secret) {
    const Libsecret* lib = LORV_TRY(libsecret());
    const std::string s(service), a(account), v(secret);
    const std::string label = s + " " + a;
    GError* error = nullptr;
    lib->store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr, &error, "service", s.c_str(),
               "account", a.c_str(), nullptr);
    if (error) return from_gerror(*lib, error);
    return {};
}

base::Result<void> secret_delete(std::string_view service, std::string_view account) {
    const Libsecret* lib = LORV_TRY(libsecret());
    const std::string s(service), a(account);
    GError* error = nullptr;
    lib->clear(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error) return from_gerror(*lib, error);
    return {};
}

}  // namespace lorv_core::platform
