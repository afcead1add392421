// The real lorv-server as it stops: what it keeps of its panes.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lorv_core/client/pane.hpp"
#include "lorv_core/daemon/scrollback.hpp"
#include "lorv_core/daemon/spawn_server.hpp"
#include "lorv_core/daemon/transport.hpp"
#include "server_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/server_process.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace protocol = lorv_core::daemon::protocol;
using lorv_core::client::pane::PaneClient;
using protocol::DaemonMsg;
using namespace server_testing;

// A server on a private configuration directory of its own.
class Served : public ::testing::Test {
protected:
    void start(std::optional<rlim_t> soft_files = std::nullopt) {
        pid_ = start_server(dir_.path(), err(), soft_files);
        ASSERT_GT(pid_, 0);
        // The process exists before it can answer, so this polls until the client gets a version.
        // If that never happens, the server's own error output is shown.
        ASSERT_TRUE(eventually([&] { return client_.version().has_value(); })) << lorv_testing::read_file(err());
    }
    void TearDown() override { lorv_testing::kill_server_daemon(pid_); }
    fs::path err() const { return dir_.path() / "server.err"; }

    lorv_testing::TempDir dir_;
    // Stands between dir_ and client_ on purpose: it needs the path of the first, and the client
    // is built with the variable already set.
    lorv_testing::ScopedEnv env_{"LORV_CONFIG_DIR", dir_.path().string()};
    PaneClient client_;
    pid_t pid_ = -1;
};

// --- stopping ------------------------------------------------------------------------

TEST_F(Served, SigtermSavesEveryLineObserversReceived) {
    start();
    auto session = client_.spawn({.size = {80, 24, 0, 0}, .shell = sh("i=0; while :; do i=$((i+1)); echo L$i; done")});
    ASSERT_TRUE(session) << session.error().to_string();
    auto id = session->pane_id();
    // Only the observer reads; no controller holds the reader back.
    ASSERT_TRUE(std::move(*session).detach());
    auto observer = client_.observe(id, {80, 24, 0, 0});
    ASSERT_TRUE(observer) << observer.error().to_string();
    std::string seen = read_until(observer->output(), "L2000\r");
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    // Output that arrives after the signal counts as received too, so the final comparison covers
    // lines sent while the server was stopping.
    seen += read_until(observer->output(), "");
    // The scrollback file is read only after the exit, when the server can no longer be writing
    // it.
    EXPECT_EQ(wait_exit(pid_), 0);
    // The process has been waited for and its number may be reused, so TearDown must not get it.
    pid_ = -1;

    auto received = line_numbers(seen);
    ASSERT_FALSE(received.empty());
    auto bytes = lorv_testing::read_file(dir_ / "scrollback" / fmt::format("{}.bin", id));
    auto stored = lorv_core::daemon::scrollback::decode(protocol::Bytes(bytes.begin(), bytes.end()));
    ASSERT_TRUE(stored);
    std::string text;
    for (const auto& s : stored->segments) text += text_of(s.bytes);
    auto saved = line_numbers(text);
    ASSERT_FALSE(saved.empty());
    // The file may run ahead of the observer but not fall behind. If the observer last saw L2500,
    // a file ending in L2510 passes and one ending in L2499 fails.
    EXPECT_GE(saved.back(), received.back());
}

}  // namespace
