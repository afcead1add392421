/*
 * Passes command lines to parse_args and checks either the error text or the fields of the plan
 * that comes back. A good result holds one of two plans, and std::get throws if it is the other
 * one, which also fails the test. The install cases start from one complete command line, then
 * change an argument or append options.
 */
#include "lorv_updater/args.hpp"

#include <gtest/gtest.h>

namespace {

using lorv_updater::InstallPlan;
using lorv_updater::kUsage;
using lorv_updater::parse_args;

// Takes the vector by value so that a test can write its arguments as a braced list.
lorv_core::base::Result<lorv_updater::Plan> parse(std::vector<std::string_view> args) { return parse_args(args); }

// Position matters: index 1 is the parent pid, which the pid test overwrites, 2 the current root,
// 5 the asset name, 7 the version and 8 the log path.
const std::vector<std::string_view> kInstall = {"install", "42", "/opt/lorv", "/s/a.tar.gz", "/s/checksums.txt",
                                                "a.tar.gz", "/s", "2.0.0", "/c/update.log"};

std::vector<std::string_view> install_with(std::vector<std::string_view> tail) {
    auto args = kInstall;
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

TEST(UpdaterArgs, MalformedCommandLinesGiveTheUsageText) {
    struct Case {
        const char* what;
        std::vector<std::string_view> args;
    };
    // After its mode, verify needs six operands and install eight, so the short rows hold five and
    // seven. A seventh operand to verify can only be its option, with nothing after it. In the
    // last row \xc3 opens a two-byte sequence that \x28 cannot continue.
    const Case cases[] = {
        {"nothing", {}},
        {"another mode", {"apply"}},
        {"mode in capitals", {"VERIFY", "a", "b", "c", "d", "e", "f"}},
        {"mode not UTF-8", {"\xff\xfe"}},
        {"verify short", {"verify", "a", "b", "c", "d", "e"}},
        {"verify with a seventh", {"verify", "a", "b", "c", "d", "e", "f", "g"}},
        {"verify with more after its option", {"verify", "a", "b", "c", "d", "e", "f", "--allow-downgrade", "g"}},
        {"install with the verify option", install_with({"--allow-downgrade"})},
        {"install short", {"install", "1", "a", "b", "c", "d", "e", "f"}},
        {"option without a value", install_with({"--config-dir"})},
        {"unknown option", install_with({"--force", "x"})},
        {"asset not UTF-8", {"verify", "a", "b", "c", "\xc3\x28", "e", "f"}},
    };
    for (const auto& c : cases) {
        auto r = parse(c.args);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().message(), kUsage) << c.what;
    }
}

TEST(UpdaterArgs, ParentPidMustBeAnUnsignedInteger) {
    // 4294967296 is 2^32, one more than 32 bits hold; a lone plus has no digits, and "12a" shows
    // that a numeric start is not enough.
    for (std::string_view bad : {"-1", "", "+", "4294967296", "12a"}) {
        auto args = kInstall;
        args[1] = bad;
        auto r = parse(args);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message(), "parent pid is not an unsigned integer") << bad;
    }
    auto args = kInstall;
    // The largest pid that fits; a plus sign before digits is accepted.
    args[1] = "+4294967295";
    auto r = parse(args);
    ASSERT_TRUE(r);
    EXPECT_EQ(std::get<InstallPlan>(*r).parent_pid, 4294967295u);
}

TEST(UpdaterArgs, InstallTakesItsOptionsInAnyOrderTheLastOneWinning) {
    // --result-file stands on both sides of --config-dir, so this covers the order and the repeat
    // together: two.json replaces one.json.
    auto r = parse(install_with({"--result-file", "/c/one.json", "--config-dir", "/c", "--result-file", "/c/two.json"}));
    ASSERT_TRUE(r) << r.error().to_string();
    const auto& p = std::get<InstallPlan>(*r);
    EXPECT_EQ(p.parent_pid, 42u);
    EXPECT_EQ(p.staged.current_root, "/opt/lorv");
    EXPECT_EQ(p.staged.asset_name, "a.tar.gz");
    EXPECT_EQ(p.staged.version, "2.0.0");
    EXPECT_EQ(p.log_path, "/c/update.log");
    EXPECT_EQ(p.config_dir, std::filesystem::path("/c"));
    EXPECT_EQ(p.result_file, std::filesystem::path("/c/two.json"));

    auto bare = parse(kInstall);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(std::get<InstallPlan>(*bare).config_dir);
    EXPECT_FALSE(std::get<InstallPlan>(*bare).result_file);
}

TEST(UpdaterArgs, PathsNeedNotBeUtf8) {
    // The byte \xff never occurs in UTF-8, yet the root keeps it unchanged, whereas an asset name
    // with bad bytes is refused.
    auto r = parse({"verify", "/opt/\xff", "a", "b", "asset", "/s", "1.0.0"});
    ASSERT_TRUE(r);
    EXPECT_EQ(std::get<lorv_updater::VerifyPlan>(*r).staged.current_root.string(), "/opt/\xff");
}

TEST(UpdaterArgs, VerifyAllowsADowngradeOnlyWhenAsked) {
    auto plain = parse({"verify", "a", "b", "c", "d", "e", "1.0.0"});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(std::get<lorv_updater::VerifyPlan>(*plain).allow_downgrade);
    auto allowed = parse({"verify", "a", "b", "c", "d", "e", "1.0.0", "--allow-downgrade"});
    ASSERT_TRUE(allowed);
    EXPECT_TRUE(std::get<lorv_updater::VerifyPlan>(*allowed).allow_downgrade);
}

}  // namespace
