// SHA-2 digests through the libcrypto loaded on first use, against the
// standard's test vectors.

#include <gtest/gtest.h>

#include "lorv_core/platform/digest.hpp"

namespace {

using lorv_core::platform::Digest;
using lorv_core::platform::hex_digest;

TEST(Digest, StandardVectors) {
    struct Case {
        Digest kind;
        std::string_view input;
        std::string_view hex;
    };
    // Both kinds hash "abc", so a mix-up of the two shows at once: SHA-256 gives 64 hex digits,
    // SHA-512 gives 128. The empty input must still give a full digest, not a failure.
    const Case cases[] = {
        {Digest::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {Digest::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Digest::Sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
         "2a9ac94fa54ca49f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        auto got = hex_digest(c.kind, c.input);
        // Stops the test here when no digest came back, because the next line dereferences the
        // result.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.hex);
    }
}

}  // namespace
