#include "lorv_core/platform/secret_store.hpp"

#include <gtest/gtest.h>

namespace platform = lorv_core::platform;
using lorv_core::base::ErrorKind;

namespace {

// Without an encrypted store the stand-in refuses rather than keep secrets
// anywhere in clear.
TEST(SecretStore, RefusesWithoutAnEncryptedStore) {
    auto set = platform::secret_set("lorv-ssh", "bob@h:22", "hunter2");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().kind(), ErrorKind::Unsupported);
    auto get = platform::secret_get("lorv-ssh", "bob@h:22");
    ASSERT_FALSE(get);
    EXPECT_EQ(get.error().kind(), ErrorKind::Unsupported);
    EXPECT_EQ(platform::secret_delete("lorv-ssh", "bob@h:22").error().kind(), ErrorKind::Unsupported);
}

}  // namespace
