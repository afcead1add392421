#pragma once
// Generic passwords in the system's secret store, by service and account
// (the macOS keychain). Where no store that keeps secrets encrypted is
// available, every operation fails with ErrorKind::Unsupported: secrets are
// never written anywhere in clear.

#include <optional>
#include <string>
#include <string_view>

#include "lorv_core/base/error.hpp"

namespace lorv_core::platform {

// The stored secret, or nothing when there is none.
base::Result<std::optional<std::string>> secret_get(std::string_view service, std::string_view account);
base::Result<void> secret_set(std::string_view service, std::string_view account, std::string_view secret);
// Removing a secret that does not exist succeeds.
base::Result<void> secret_delete(std::string_view service, std::string_view account);

}  // namespace lorv_core::platform
