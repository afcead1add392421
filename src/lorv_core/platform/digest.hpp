#pragma once
// SHA-2 digests from the system's libcrypto, which is loaded the first time
// one is asked for: a process hashes a few things in its life (a key file,
// a downloaded update) and need not map the library at every start.

#include <optional>
#include <string>
#include <string_view>

namespace lorv_core::platform {

enum class Digest { Sha256,
                    Sha512 };

// The digest of `bytes` in lower-case hex; nothing when libcrypto cannot be
// loaded or fails.
std::optional<std::string> hex_digest(Digest kind, std::string_view bytes);

}  // namespace lorv_core::platform
