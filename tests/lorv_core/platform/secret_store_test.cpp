// Secrets in a real Secret Service (a private bus and keyring daemon).

#include "lorv_core/platform/secret_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "lorv_core/config/keychain.hpp"
#include "testing/secret_service.hpp"

namespace {

namespace platform = lorv_core::platform;
namespace keychain = lorv_core::config::keychain;
using lorv_core::base::ErrorKind;

using SecretStore = lorv_testing::SecretServiceTest;

TEST_F(SecretStore, SetGetReplaceAndDelete) {
    const auto account = keychain::endpoint_account("bob", "db.example", 22);
    auto missing = platform::secret_get(keychain::kPasswordService, account);
    ASSERT_TRUE(missing) << missing.error().to_string();
    EXPECT_EQ(*missing, std::nullopt);

    ASSERT_TRUE(platform::secret_set(keychain::kPasswordService, account, "first"));
    ASSERT_TRUE(platform::secret_set(keychain::kPasswordService, account, "sécond"));
    auto got = platform::secret_get(keychain::kPasswordService, account);
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(*got, "sécond");

    ASSERT_TRUE(platform::secret_delete(keychain::kPasswordService, account));
    EXPECT_EQ(platform::secret_get(keychain::kPasswordService, account).value(), std::nullopt);
    EXPECT_TRUE(platform::secret_delete(keychain::kPasswordService, account));  // gone already: still fine
}

TEST_F(SecretStore, TheSameAccountUnderTwoServicesIsTwoItems) {
    const std::string account = "shared-account";
    ASSERT_TRUE(platform::secret_set(keychain::kPasswordService, account, "password"));
    ASSERT_TRUE(platform::secret_set(keychain::kKeyPassphraseService, account, "passphrase"));
    EXPECT_EQ(platform::secret_get(keychain::kPasswordService, account).value(), "password");
    EXPECT_EQ(platform::secret_get(keychain::kKeyPassphraseService, account).value(), "passphrase");
    ASSERT_TRUE(platform::secret_delete(keychain::kPasswordService, account));
    EXPECT_EQ(platform::secret_get(keychain::kKeyPassphraseService, account).value(), "passphrase");
    ASSERT_TRUE(platform::secret_delete(keychain::kKeyPassphraseService, account));
}

// Without a Secret Service nothing is kept anywhere: every call refuses with
// the store's text. Runs in a fresh process, since the client library keeps
// its connection to the service for the life of the process.
TEST(SecretStoreWithoutService, EveryCallRefuses) {
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lorv-test-bus", 1);
            auto get = platform::secret_get(keychain::kPasswordService, "a@h:22");
            auto set = platform::secret_set(keychain::kPasswordService, "a@h:22", "hunter2");
            auto del = platform::secret_delete(keychain::kPasswordService, "a@h:22");
            bool ok = !get && !set && !del && get.error().kind() == ErrorKind::NotConnected &&
                      set.error().kind() == ErrorKind::NotConnected &&
                      get.error().message().starts_with("Couldn't access platform storage: ");
            // _Exit: GLib keeps its one-time allocations to the end of the process.
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
