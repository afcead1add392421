/*
 * Checks that strict base64 decoding refuses any input that is not exactly canonical, and that
 * encoding reverses it.
 */
#include "lorv_core/base/base64.hpp"

#include <gtest/gtest.h>

namespace base64 = lorv_core::base::base64;

TEST(Base64, StrictDecode) {
    EXPECT_EQ(base64::decode_strict(""), "");
    EXPECT_EQ(base64::decode_strict("aGk="), "hi");
    EXPECT_EQ(base64::decode_strict("aGVsbG8="), "hello");
    // "aGl=" is refused for its leftover bits: `l` is 37, 100101, and its last two bits should be
    // zero, as in `k`, 100100.
    for (std::string bad : {"aGk", "aG=k", "aGk=====", "a Gk=", "aGl=", "aGk*", "====", "aGk=aGk="}) {
        EXPECT_EQ(base64::decode_strict(bad), std::nullopt) << bad;
    }
}

TEST(Base64, RoundTrip) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // Lengths 256 down to 252 cover every remainder modulo 3, so each padding form is met.
    for (std::size_t n = 0; n < 5; ++n) EXPECT_EQ(base64::decode_strict(base64::encode(all.substr(n))), all.substr(n));
}
