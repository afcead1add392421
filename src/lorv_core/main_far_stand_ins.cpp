// What the server copied to other machines has in place of the units that
// load libraries (cmake/FarServer.cmake leaves them out of that build): a
// fully static executable loads none, so the Secret Service and libcrypto's
// digests are simply not there, as on a machine without them. Nothing the
// far server does needs either; the callers already handle their absence.

#include "lorv_core/platform/digest.hpp"
#include "lorv_core/platform/secret_store.hpp"

namespace lorv_core::platform {

namespace {

std::unexpected<base::Error> no_secret_service() {
    return base::fail(base::ErrorKind::Unsupported, "this server keeps no secrets: it loads no Secret Service");
}

}  // namespace

base::Result<std::optional<std::string>> secret_get(std::string_view, std::string_view) { return no_secret_service(); }

base::Result<void> secret_set(std::string_view, std::string_view, std::string_view) { return no_secret_service(); }

base::Result<void> secret_delete(std::string_view, std::string_view) { return no_secret_service(); }

std::optional<std::string> hex_digest(Digest, std::string_view) { return std::nullopt; }

}  // namespace lorv_core::platform
