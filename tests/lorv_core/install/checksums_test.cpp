#include "lorv_core/install/checksums.hpp"

#include <gtest/gtest.h>

#include "lorv_core/base/overload.hpp"

namespace {

using namespace lorv_core::install::checksums;

const std::string kDigest = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";  // "hello"
const std::string kAsset = "lorv-2.0.0-linux-x86_64.tar.gz";

// "ok", "missing", "malformed: {line}" or "mismatch".
std::string lookup(const std::string& list) {
    auto r = expected_digest(list, kAsset);
    if (r) return "ok";
    return std::visit(lorv_core::base::Overload{
                          [](const Missing&) { return std::string("missing"); },
                          [](const Malformed& m) { return "malformed: " + m.line; },
                          [](const Mismatch&) { return std::string("mismatch"); },
                      },
                      r.error().what);
}

TEST(Checksums, FindsTheFirstLineNamingTheAsset) {
    struct Case {
        const char* what;
        std::string list;
        std::string expected;
    };
    const std::string other = std::string(64, '0') + "  other.tar.gz\n";
    const Case cases[] = {
        {"two spaces", kDigest + "  " + kAsset + "\n", "ok"},
        {"space and star", kDigest + " *" + kAsset + "\n", "ok"},
        {"tab and two stars", kDigest + "\t**" + kAsset + "\n", "ok"},
        {"windows line endings", other + kDigest + "  " + kAsset + "\r\n", "ok"},
        {"no final line feed", kDigest + "  " + kAsset, "ok"},
        {"upper-case digest", "2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824  " + kAsset, "ok"},
        {"comments and blanks", "\n# made by sha256sum\n   # indented\n\n" + kDigest + "  " + kAsset + "\n", "ok"},
        {"empty list", "", "missing"},
        {"trailing space on the name", kDigest + "  " + kAsset + " \n", "missing"},
        {"other assets only", other, "missing"},
        {"leading blank", "\t" + kAsset, "malformed: \t" + kAsset},
        {"leading blank before a digest", " " + kDigest + "  " + kAsset, "missing"},
        {"63 digits", kDigest.substr(1) + "  " + kAsset + "\r\n", "malformed: " + kDigest.substr(1) + "  " + kAsset},
        {"65 digits", kDigest + "0  " + kAsset, "malformed: " + kDigest + "0  " + kAsset},
        {"not hex, a good line after", "g" + kDigest.substr(1) + "  " + kAsset + "\n" + kDigest + "  " + kAsset,
         "malformed: g" + kDigest.substr(1) + "  " + kAsset},
        {"unicode space separates", kDigest + "\u00a0" + kAsset, "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(lookup(c.list), c.expected) << c.what;
}

TEST(Checksums, VerifiesTheBytesAndNamesBothDigestsInLowerCase) {
    std::string upper = "2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824  " + kAsset;
    EXPECT_TRUE(verify(upper, kAsset, "hello"));
    auto r = verify(upper, kAsset, "hellO");
    ASSERT_FALSE(r);
    auto msg = r.error().message();
    EXPECT_EQ(msg, kAsset + " failed sha256 verification: release says " + kDigest + ", downloaded bytes are " +
                       "04a6f55face2f46be8c23f627d539827615851e10751b63ec59db6d2c706b770"
                       ". Install aborted; the downloaded asset was not installed")
        << msg;
}

TEST(Checksums, MessagesQuoteTheMalformedLine) {
    auto r = expected_digest("z\"\\x\x01  " + kAsset, kAsset);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "checksums.txt entry for " + kAsset + " is malformed (\"z\\\"\\\\x\\u{1}  " +
                                       kAsset + "\"); refusing to install an unverified binary");
    EXPECT_EQ(expected_digest("", kAsset).error().message(),
              "checksums.txt has no entry for " + kAsset + "; refusing to install an unverified binary");
}

}  // namespace
