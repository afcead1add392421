// Secrets in a real Secret Service: a private session bus with an unlocked
// keyring daemon of its own, so nothing touches the keyring of whoever runs
// the tests.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "lorv_app/core/keychain.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/keychain.hpp"
#include "lorv_core/platform/process.hpp"
#include "testing/support.hpp"

namespace {

namespace keychain = lorv_app::core::keychain;
namespace process = lorv_core::platform::process;

// Starts a message bus and then a keyring daemon on it, with their files in a temporary directory,
// and points this process at that bus. The Keychain fixture holds one such session for its whole
// suite, and its tests write, read and delete through OsCredentialStore. The order matters: the
// bus address must be in the environment before the keyring daemon starts and before a store looks
// for the service. ready() turns true only when both starts succeeded.
class SecretServiceSession {
public:
    SecretServiceSession() {
        // The runtime directory must belong to its owner alone, as the XDG rules require.
        auto run = dir_ / "run";
        std::filesystem::create_directories(run);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        // The directory is passed as $0, so its path is never spliced into the script text. The
        // daemon writes its address to descriptor 3 and its process id to descriptor 4, both
        // redirected to files, and forks so that the shell can return.
        auto started = process::run({"sh",
                                     {"-c", "dbus-daemon --session --fork --print-address=3 --print-pid=4 "
                                            "3>\"$0/address\" 4>\"$0/pid\" >/dev/null 2>&1",
                                      dir_.path().string()},
                                     {},
                                     {},
                                     {},
                                     {},
                                     std::chrono::seconds(30)});
        // Leaves ready_ false and bus_pid_ 0, so the tests fail in SetUp and the destructor
        // signals nothing.
        if (!started || !started->success()) return;
        address_ = std::string(lorv_core::base::text::trim(lorv_testing::read_file(dir_ / "address")));
        // stoi stops at the line break, so only the address needs trimming.
        bus_pid_ = std::stoi(lorv_testing::read_file(dir_ / "pid"));
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        process::Command keyring{"sh",
                                 {"-c", "gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1"}};
        keyring.env = {{"HOME", dir_.path().string()},
                       {"XDG_DATA_HOME", (dir_ / "data").string()},
                       {"XDG_RUNTIME_DIR", run.string()}};
        // With --unlock the daemon reads the keyring password from standard input.
        keyring.stdin_data = "test-keyring-password";
        keyring.timeout = std::chrono::seconds(30);
        auto unlocked = process::run(keyring);
        ready_ = unlocked && unlocked->success();
    }
    // The check for a positive id matters: kill with 0 would signal the test's own process group.
    ~SecretServiceSession() {
        // The keyring daemon leaves with its bus.
        if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
    }
    bool ready() const { return ready_; }

private:
    // Members are destroyed after the destructor body, so the bus is told to stop before this
    // directory object goes.
    lorv_testing::TempDir dir_;
    std::string address_;
    int bus_pid_ = 0;
    bool ready_ = false;
};

class Keychain : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new SecretServiceSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    // A fatal failure here makes the framework skip the test body, so no test runs against a
    // missing service.
    void SetUp() override { ASSERT_TRUE(session_->ready()) << "no private Secret Service could be started"; }

    static SecretServiceSession* session_;
    keychain::OsCredentialStore store;
};

SecretServiceSession* Keychain::session_ = nullptr;

TEST_F(Keychain, SetGetReplaceAndDelete) {
    auto service = lorv_core::config::keychain::kPasswordService;
    auto account = lorv_core::config::keychain::endpoint_account("me", "db.example", 22);
    // An absent secret is a success holding nullopt; the error side is kept for a store that
    // failed.
    auto missing = store.get(service, account);
    ASSERT_TRUE(missing) << missing.error().to_string();
    EXPECT_EQ(*missing, std::nullopt);

    ASSERT_TRUE(store.set(service, account, "first"));
    // The second set replaces the first value, and its accented letter must come back unchanged.
    ASSERT_TRUE(store.set(service, account, "sécond"));
    auto got = store.get(service, account);
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(*got, "sécond");

    ASSERT_TRUE(store.remove(service, account));
    EXPECT_EQ(store.get(service, account).value(), std::nullopt);
    EXPECT_TRUE(store.remove(service, account));  // gone already: still fine
}

// The service is part of an item's key, so removing the password leaves the passphrase. That
// passphrase stays in the shared keyring until the suite ends, so a new test must not assume an
// empty store.
TEST_F(Keychain, TheSameAccountUnderTwoServicesIsTwoItems) {
    std::string account = "shared-account";
    ASSERT_TRUE(store.set(lorv_core::config::keychain::kPasswordService, account, "password"));
    ASSERT_TRUE(store.set(lorv_core::config::keychain::kKeyPassphraseService, account, "passphrase"));
    EXPECT_EQ(store.get(lorv_core::config::keychain::kPasswordService, account).value(), "password");
    EXPECT_EQ(store.get(lorv_core::config::keychain::kKeyPassphraseService, account).value(), "passphrase");
    ASSERT_TRUE(store.remove(lorv_core::config::keychain::kPasswordService, account));
    EXPECT_EQ(store.get(lorv_core::config::keychain::kKeyPassphraseService, account).value(), "passphrase");
}

// A plain TEST, as formatting an error needs no session.
TEST(KeychainError, DisplaysWithItsPrefix) {
    EXPECT_EQ(keychain::CredentialError{"Platform failure: locked"}.to_string(),
              "credential store error: Platform failure: locked");
}

}  // namespace
