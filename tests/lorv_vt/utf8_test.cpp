/*
 * Checks UTF-8 repair and validation and the base64 codec on short byte strings.
 */
#include "lorv_vt/utf8.hpp"

#include <gtest/gtest.h>

namespace {

using namespace lorv_vt;

TEST(Utf8, Sanitize) {
    EXPECT_EQ(sanitize_utf8("plain"), "plain");
    EXPECT_EQ(sanitize_utf8("a\xff"
                            "b"),
              "a\xef\xbf\xbd"
              "b");
    // A character cut off after two of its three bytes gives one replacement character, not two.
    EXPECT_EQ(sanitize_utf8("\xe4\xb8"), "\xef\xbf\xbd");
    EXPECT_EQ(sanitize_utf8("\xe4\xb8\xad"), "\xe4\xb8\xad");
    EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));
    // These bytes would encode the surrogate U+D800, which UTF-8 forbids.
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));
}

TEST(Base64, RoundTripAndRejects) {
    for (std::string s : {"", "a", "ab", "abc", "hello world"}) {
        auto d = base64_decode(base64_encode(s));
        ASSERT_TRUE(d);
        EXPECT_EQ(*d, s);
    }
    EXPECT_EQ(base64_encode("hi"), "aGk=");
    EXPECT_FALSE(base64_decode("a*b"));
    // Padding may not be followed by more data.
    EXPECT_FALSE(base64_decode("aG=k"));
}

}  // namespace
