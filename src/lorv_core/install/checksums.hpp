#pragma once
// The checksum list a release publishes beside its archives
// ("checksums.txt", in the form sha256sum prints) and the check of a
// downloaded archive against it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lorv_core/base/error.hpp"

namespace lorv_core::install::checksums {

using Digest = std::array<std::uint8_t, 32>;

struct Missing {
    std::string asset;
};
// The first line naming the asset has no usable digest; `line` as read,
// without its trailing carriage returns.
struct Malformed {
    std::string asset;
    std::string line;
};
// Both digests as 64 lower-case hexadecimal digits.
struct Mismatch {
    std::string asset;
    std::string expected;
    std::string actual;
};

struct ChecksumError {
    std::variant<Missing, Malformed, Mismatch> what;
    // The text the installer prints, logs and records.
    std::string message() const;
};

// The digest the list gives for `asset`: the first line whose name field is
// exactly the asset decides.
std::expected<Digest, ChecksumError> expected_digest(std::string_view list, std::string_view asset);

// SHA-256 of `bytes` in one pass; nothing when libcrypto cannot be loaded.
std::optional<Digest> sha256(std::string_view bytes);

// The list's digest for `asset` against the archive's own. A digest that
// cannot be computed counts as a mismatch with an empty actual digest.
std::expected<void, ChecksumError> verify(std::string_view list, std::string_view asset, std::string_view bytes);

}  // namespace lorv_core::install::checksums
