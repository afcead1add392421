#pragma once
// Two servers of this user for tests of reaching "another machine": a
// local lorv-server on one configuration directory (the environment's), and
// the configuration directory of a second one, which `lorv-server --stdio
// --config-dir FAR` starts when a route first reaches it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "lorv_core/server/control_service.hpp"
#include "testing/scoped_env.hpp"
#include "testing/server_process.hpp"
#include "testing/support.hpp"

namespace lorv_testing {

inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class NearAndFarServers : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(far_.path());
        pid_ = spawn_server_daemon(near_.path());
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(wait_until([&] {
            return lorv_core::server::control_service::sock::control_endpoint_answers() &&
                   std::filesystem::exists(near_.path() / "daemon.pid");
        })) << read_file(near_.path() / "server.err");
    }
    void TearDown() override {
        kill_server_daemon(pid_);
        // The far server was started detached by a bridge: ask it to stop.
        pid_t stop = spawn_program("lorv-server", {"--stop-daemon", "--config-dir", far_.path().string()},
                                   far_.path() / "stop.err");
        if (stop > 0) ::waitpid(stop, nullptr, 0);
    }
    // The bridge's arguments to the far server's control (or pane) socket.
    std::vector<std::string> bridge_args(bool pane) const {
        std::vector<std::string> args{"--stdio", "--config-dir", far_.path().string()};
        if (pane) args.emplace_back("--pane");
        return args;
    }
    std::string bridge() const { return program("lorv-server").string(); }

    TempDir near_;
    TempDir far_;
    ScopedEnv home_{"HOME", (near_.path() / "home").string()};
    ScopedEnv config_{"LORV_CONFIG_DIR", near_.path().string()};
    ScopedEnv sock_{"LORV_CONTROL_SOCK", std::nullopt};
    pid_t pid_ = -1;
};

}  // namespace lorv_testing
