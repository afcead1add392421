#pragma once
// A real Secret Service for tests: a private session bus with an unlocked
// keyring daemon of its own, so nothing touches the keyring of whoever runs
// the tests. The bus address replaces this process's DBUS_SESSION_BUS_ADDRESS
// for as long as the object lives.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/process.hpp"
#include "testing/support.hpp"

namespace lorv_testing {

class SecretServiceSession {
public:
    SecretServiceSession() {
        namespace process = lorv_core::platform::process;
        auto run = dir_ / "run";
        std::filesystem::create_directories(run);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        auto started = process::run({"sh",
                                     {"-c", "dbus-daemon --session --fork --print-address=3 --print-pid=4 "
                                            "3>\"$0/address\" 4>\"$0/pid\" >/dev/null 2>&1",
                                      dir_.path().string()},
                                     {},
                                     {},
                                     {},
                                     {},
                                     std::chrono::seconds(30)});
        if (!started || !started->success()) return;
        address_ = std::string(lorv_core::base::text::trim(read_file(dir_ / "address")));
        bus_pid_ = std::stoi(read_file(dir_ / "pid"));
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        process::Command keyring{"sh",
                                 {"-c", "gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1"}};
        keyring.env = {{"HOME", dir_.path().string()},
                       {"XDG_DATA_HOME", (dir_ / "data").string()},
                       {"XDG_RUNTIME_DIR", run.string()}};
        keyring.stdin_data = "test-keyring-password";
        keyring.timeout = std::chrono::seconds(30);
        auto unlocked = process::run(keyring);
        // The daemon can return before its secrets service owns its name on
        // the bus; a first request in that gap finds no service at all.
        ready_ = unlocked && unlocked->success() && eventually([] {
                     auto owned = process::run({"dbus-send",
                                                {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                                 "string:org.freedesktop.secrets"},
                                                {},
                                                {},
                                                {},
                                                {},
                                                std::chrono::seconds(10)});
                     return owned && owned->success() && owned->out.find("boolean true") != std::string::npos;
                 });
    }
    ~SecretServiceSession() {
        // The keyring daemon leaves with its bus.
        if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
    }
    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;

    bool ready() const { return ready_; }

private:
    TempDir dir_;
    std::string address_;
    int bus_pid_ = 0;
    bool ready_ = false;
};

// The one Secret Service of the test process, started on first use and
// stopped when the process ends: the client library keeps its connection for
// the life of a process, so a second service after a first one went would
// find that connection closed.
inline SecretServiceSession& shared_secret_service() {
    static SecretServiceSession session;
    return session;
}

// Tests against the process's Secret Service.
class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(shared_secret_service().ready()) << "no private Secret Service could be started"; }
};

}  // namespace lorv_testing
