#include "lorv_core/install/version.hpp"

#include <gtest/gtest.h>

namespace {

using namespace lorv_core::install::version;

VersionKey key(std::uint64_t a, std::uint64_t b, std::uint64_t c, bool release = true,
               std::vector<std::uint64_t> pre = {}) {
    return VersionKey{a, b, c, release, std::move(pre)};
}

TEST(Version, ParsesLooselyAndRefusesWhatIsNoVersion) {
    struct Case {
        std::string text;
        std::optional<VersionKey> expected;
    };
    const Case cases[] = {
        {"1", key(1, 0, 0)},
        {"1.2", key(1, 2, 0)},
        {"v1.2.3", key(1, 2, 3)},
        {"  1.2.3 ", key(1, 2, 3)},
        {"1.2.3\n", key(1, 2, 3)},
        {"01.002.3", key(1, 2, 3)},
        {"1.2.3+build.7", key(1, 2, 3)},
        {"1.2.3-rc.2", key(1, 2, 3, false, {2})},
        {"1.2.3-beta.x.7", key(1, 2, 3, false, {7})},
        {"1.2.3-", key(1, 2, 3, false, {})},
        {"1.2.3-rc.1+build-5", key(1, 2, 3, false, {1})},
        {"1.2.3-rc.99999999999999999999", key(1, 2, 3, false, {})},
        {"18446744073709551615", key(UINT64_MAX, 0, 0)},
        {"1.2.3.4", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"1..3", std::nullopt},
        {"1.x", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
        {"V1.2.3", std::nullopt},
        {"vv1.2.3", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"1.18446744073709551616", std::nullopt},
        {"1.2.18446744073709551616", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << "'" << c.text << "'";
}

TEST(Version, NewerOnlyWhenStrictlyGreater) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.2.3-rc.2", "1.2.3-rc.1", true},
        {"1.2.3", "1.2.3-rc.2", true},
        {"1.2.3-rc.2", "1.2.3", false},
        {"1.2.3-beta.1", "1.2.3-rc.1", false},
        {"1.2.3-rc.1", "1.2.3-beta.1", false},
        {"1.2.3-rc.1", "1.2.3-rc", true},
        {"1.2.3", "1.2.3-", true},
        {"1.2.4-rc.1", "1.2.3", true},
        {"2.0.0", "1.99.99", true},
        {"1.2.3+a", "1.2.3+b", false},
        {"1.2.3", "1.2.3", false},
        {"1.x", "0.1.0", false},
        {"9.9.9", "garbage", false},
        {"1.2.3-rc.1.1", "1.2.3-rc.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_update_available(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

TEST(Version, ReadsAssetNames) {
    EXPECT_EQ(version_from_asset_name("lorv-1.4.0-macos-arm64.zip"), "1.4.0");
    EXPECT_EQ(version_from_asset_name("lorv-1.5.0-nightly.20250101-linux-x86_64.tar.gz"), "1.5.0-nightly.20250101");
    for (const char* none : {"checksums.txt", "nightly.json", "lorv-server-linux-aarch64-musl", "lorv-x.y-linux-a"})
        EXPECT_EQ(version_from_asset_name(none), std::nullopt) << none;
    std::vector<std::string> two = {"lorv-1.4.0-macos-arm64.zip", "lorv-1.4.1-linux-x86_64.tar.gz", "checksums.txt"};
    EXPECT_EQ(version_from_assets(two), "1.4.1");
    std::vector<std::string> equal = {"lorv-01.4.0-linux-x86_64.tar.gz", "lorv-1.4.0-linux-aarch64.tar.gz"};
    EXPECT_EQ(version_from_assets(equal), "1.4.0");
    std::vector<std::string> nothing = {"checksums.txt"};
    EXPECT_EQ(version_from_assets(nothing), std::nullopt);
}

}  // namespace
