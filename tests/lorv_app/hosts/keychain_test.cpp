// The interface's keychain over a real Secret Service (a private bus and
// keyring daemon): the system's secret store with the store's error texts.

#include <gtest/gtest.h>

#include <cstdlib>

#include "lorv_app/hosts/keychain.hpp"
#include "lorv_core/config/keychain.hpp"
#include "testing/secret_service.hpp"

namespace {

namespace keychain = lorv_app::hosts;

class Keychain : public lorv_testing::SecretServiceTest {
protected:
    keychain::OsCredentialStore store;
};

TEST_F(Keychain, SetGetReplaceAndDelete) {
    auto service = lorv_core::config::keychain::kPasswordService;
    auto account = lorv_core::config::keychain::endpoint_account("me", "db.example", 22);
    auto missing = store.get(service, account);
    ASSERT_TRUE(missing) << missing.error().to_string();
    EXPECT_EQ(*missing, std::nullopt);

    ASSERT_TRUE(store.set(service, account, "first"));
    ASSERT_TRUE(store.set(service, account, "sécond"));
    auto got = store.get(service, account);
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(*got, "sécond");

    ASSERT_TRUE(store.remove(service, account));
    EXPECT_EQ(store.get(service, account).value(), std::nullopt);
    EXPECT_TRUE(store.remove(service, account));  // gone already: still fine
}

TEST(KeychainError, DisplaysWithItsPrefix) {
    EXPECT_EQ(keychain::CredentialError{"Platform failure: locked"}.to_string(),
              "credential store error: Platform failure: locked");
}

// No Secret Service: the error is the store's own text. A fresh process,
// since the client library keeps its connection for the life of a process.
TEST(KeychainWithoutService, FailsWithTheStoresText) {
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lorv-test-bus", 1);
            auto got = keychain::OsCredentialStore().get("lorv-ssh", "a@h:22");
            bool ok = !got && got.error().to_string().starts_with(
                                  "credential store error: Couldn't access platform storage: ");
            // _Exit: GLib keeps its one-time allocations to the end of the process.
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
