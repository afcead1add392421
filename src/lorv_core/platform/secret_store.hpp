#pragma once
// Generic passwords in the desktop's Secret Service (through libsecret), by
// service and account: items carry the attributes "service" and "account".
// Every call blocks until the service answers (it may ask the user to
// unlock), so interface code runs them off its thread. Without a Secret
// Service every call fails: secrets are never written anywhere in clear.
//
// Failures carry the store's own text: "Couldn't access platform storage:
// ..." (kind NotConnected) when no Secret Service could be reached,
// "Platform failure: ..." (kind Other) for any other refusal, and "Password
// data is not valid UTF-8" (kind InvalidData) for a secret that is not text.

#include <optional>
#include <string>
#include <string_view>

#include "lorv_core/base/error.hpp"

namespace lorv_core::platform {

// The stored secret, or nothing when there is none.
base::Result<std::optional<std::string>> secret_get(std::string_view service, std::string_view account);
// Replaces an existing item's secret.
base::Result<void> secret_set(std::string_view service, std::string_view account, std::string_view secret);
// Removing a secret that does not exist succeeds.
base::Result<void> secret_delete(std::string_view service, std::string_view account);

}  // namespace lorv_core::platform
