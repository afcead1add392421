#pragma once
// The one reading and ordering of version texts the self-update compares:
// the running build's, the release feed's tags and manifests, and release
// asset names. Missing components count as zero; only the numeric
// identifiers of a pre-release take part in the order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_core::install::version {

struct VersionKey {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // No "-" before the build part; a pre-release sorts below its release.
    bool is_release = true;
    std::vector<std::uint64_t> prerelease;
    auto operator<=>(const VersionKey&) const = default;
    bool operator==(const VersionKey&) const = default;
};

std::optional<VersionKey> parse_version(std::string_view text);

// Both parse and the candidate is strictly greater.
bool is_update_available(std::string_view candidate, std::string_view current);

// "lorv-{version}-{macos|linux|windows}-..." gives the version text.
std::optional<std::string> version_from_asset_name(std::string_view name);
// The greatest version among the names (keys first, then the texts byte by
// byte), or none.
std::optional<std::string> version_from_assets(std::span<const std::string> names);

}  // namespace lorv_core::install::version
