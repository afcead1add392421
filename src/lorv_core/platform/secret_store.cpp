#include "lorv_core/platform/secret_store.hpp"

namespace lorv_core::platform {

// This build has no encrypted secret store to talk to; refusing is the only
// safe answer (a file would keep the secret in clear).
namespace {
std::unexpected<base::Error> unsupported() {
    return base::fail(base::ErrorKind::Unsupported, "no secret store is available on this system");
}
}  // namespace

base::Result<std::optional<std::string>> secret_get(std::string_view, std::string_view) { return unsupported(); }

base::Result<void> secret_set(std::string_view, std::string_view, std::string_view) { return unsupported(); }

base::Result<void> secret_delete(std::string_view, std::string_view) { return unsupported(); }

}  // namespace lorv_core::platform
