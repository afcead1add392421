// The control service and the route relay as the real lorv-server runs
// them, in a temporary configuration directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "lorv_core/base/version.hpp"
#include "lorv_core/client/cli_control.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/server/control_service.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/socket_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/server_process.hpp"
#include "testing/support.hpp"

// Starts the real lorv-server as a separate process in a temporary directory and talks to it
// through its control and pane sockets, so the program is checked as a whole. The fixture points
// HOME and LORV_CONFIG_DIR at that directory, waits until both sockets are up, and kills the
// daemon after the test. Clients made in a test read the same environment and so reach the same
// daemon. The last test does without the fixture, because there something else must hold the
// control socket before the daemon starts.
extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace control = lorv_core::wire::control;
namespace router = lorv_core::wire::router;

// Members are built in the order they are declared: dir_ must exist before the ScopedEnv members
// take its path, and the environment must be set before SetUp starts the daemon, which reads it.
class RunningServer : public ::testing::Test {
protected:
    void SetUp() override {
        pid_ = lorv_testing::spawn_server_daemon(dir_.path());
        ASSERT_GT(pid_, 0);
        auto err = dir_.path() / "server.err";
        // The control service starts first; the pid file is written only
        // once the pane socket is bound too, so wait for both.
        auto ready = [&] {
            return lorv_core::server::control_service::sock::control_endpoint_answers() && fs::exists(dir_.path() / "daemon.pid");
        };
        // At most 1000 rounds of 20 ms, so about 20 seconds plus the time of the probes. ready()
        // is asked once more after the loop, and a daemon that did not come up is reported with
        // its own error output.
        for (int i = 0; i < 1000 && !ready(); ++i) std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(ready()) << lorv_testing::read_file(err);
    }
    void TearDown() override { lorv_testing::kill_server_daemon(pid_); }

    lorv_testing::TempDir dir_;
    lorv_testing::ScopedEnv home_{"HOME", (dir_.path() / "home").string()};
    lorv_testing::ScopedEnv config_{"LORV_CONFIG_DIR", dir_.path().string()};
    // With no value here, a LORV_CONTROL_SOCK set where the tests are run cannot lead the daemon
    // or the client to a socket outside dir_.
    lorv_testing::ScopedEnv sock_{"LORV_CONTROL_SOCK", std::nullopt};
    pid_t pid_ = -1;
};

TEST_F(RunningServer, ControlSocketServesStatusAndThePanes) {
    EXPECT_TRUE(fs::exists(dir_.path() / "control.sock"));
    control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, "tok", "here", false};
    auto c = lorv_core::client::cli_control::ControlClient::connect(hello);
    ASSERT_TRUE(c) << c.error().to_string();
    auto features = c->inner().hello_ok().features;
    EXPECT_NE(std::find(features.begin(), features.end(), "pane-procs"), features.end());

    // The pane is opened over the pane socket and counted over the control socket, so the two
    // halves of the server must share their state. The sleep keeps the pane alive until the status
    // has been asked.
    lorv_core::client::pane::PaneClient panes;
    auto session = panes.spawn({.size = {80, 24, 0, 0},
                                .shell = lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", "sleep 30"}, false}});
    ASSERT_TRUE(session) << session.error().to_string();

    auto status = c->request(control::req::Status{});
    ASSERT_TRUE(status) << status.error().to_string();
    auto& st = std::get<control::reply::Status>(*status).status;
    // The process number shows that the daemon started by this fixture answered, and not some
    // other server.
    EXPECT_EQ(st.pid, static_cast<std::uint32_t>(pid_));
    EXPECT_EQ(st.panes, 1u);
    EXPECT_EQ(st.socket, (dir_.path() / "control.sock").string());
}

TEST_F(RunningServer, RouteHeaderOnThePaneSocketRelaysToALocalProgram) {
    auto stream = lorv_core::wire::transport::imp_unix::connect();
    ASSERT_TRUE(stream) << stream.error().to_string();
    auto ack = router::negotiate(*stream, router::RouteHeader::local_stdio("cat", {}));
    ASSERT_TRUE(ack) << ack.error().to_string();
    EXPECT_EQ(ack->link, "local-stdio");
    std::string line = "through the relay\n";
    // Shutting down the write side after this line gives cat its end of input. It then exits and
    // the read loop sees the end; without that, cat would wait for more and the loop would last
    // until the 20 second timeout.
    ASSERT_TRUE(stream->write_all(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size())));
    ::shutdown(stream->fd(), SHUT_WR);
    (void)stream->set_read_timeout(20000ms);
    std::string back;
    std::uint8_t buf[256];
    // The echoed line may come back in several pieces, so they are joined until a read gives 0
    // bytes or fails.
    for (;;) {
        auto n = stream->read_some(buf);
        if (!n || *n == 0) break;
        back.append(reinterpret_cast<char*>(buf), *n);
    }
    EXPECT_EQ(back, line);
}

// The figure of a "Vm…:" line of /proc/{pid}/status, in bytes.
std::uint64_t vm_bytes(pid_t pid, const std::string& key) {
    auto status = lorv_testing::read_file("/proc/" + std::to_string(pid) + "/status");
    auto at = status.find(key + ":");
    if (at == std::string::npos) return 0;
    // The kernel gives the figure in kB. For a line "VmRSS:   2048 kB" the text after the colon is
    // parsed, leading blanks are skipped, parsing stops before "kB", and 2048 * 1024 gives
    // 2097152.
    return std::stoull(status.substr(at + key.size() + 1)) * 1024;
}

TEST_F(RunningServer, AReadFileReplyHoldsOneCopyOfTheFile) {
    // 48 MiB makes a second copy stand out from ordinary allocations: the growth must stay below
    // 72 MiB, while two copies would need 96.
    constexpr std::size_t kSize = 48u << 20;
    auto file = dir_.path() / "big";
    lorv_testing::write_file(file, std::string(kSize, 'x'));
    control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, "tok", "here", false};
    auto c = lorv_core::client::cli_control::ControlClient::connect(hello);
    ASSERT_TRUE(c) << c.error().to_string();
    // The peak is measured from here (writing 5 to clear_refs resets it).
    lorv_testing::write_file("/proc/" + std::to_string(pid_) + "/clear_refs", "5");
    auto before = vm_bytes(pid_, "VmRSS");
    auto reply = c->inner().call_full(control::req::ReadFile{file.string(), kSize});
    ASSERT_TRUE(reply) << reply.error().to_string();
    EXPECT_EQ(reply->blob.size(), kSize);
    // The highest resident size since the reset. The min() below keeps the unsigned subtraction
    // from wrapping when the peak is lower than the earlier figure, and a missing line, read as 0,
    // fails the check before it.
    auto peak = vm_bytes(pid_, "VmHWM");
    ASSERT_GT(peak, 0u);
    // The file once, and a little besides; never a second copy.
    EXPECT_LT(peak - std::min(peak, before), kSize + kSize / 2) << "peak " << peak << ", before " << before;
}

TEST_F(RunningServer, OneVersionEverywhere) {
    const std::string version(lorv_core::base::version());
    // The number is written out here, so a new version must change this line too; the checks after
    // it compare with the variable.
    EXPECT_EQ(version, "26.9.38");
    for (std::string exe : {"lorv", "lorv-server", "lorv-app", "lorv-updater"}) {
        auto out = lorv_core::platform::process::run({.program = lorv_testing::program(exe).string(),
                                                      .args = {"--version"},
                                                      .timeout = std::chrono::seconds(60)});
        ASSERT_TRUE(out) << exe;
        EXPECT_EQ(out->out, exe + " " + version + "\n") << exe;
    }
    control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, "tok", "here", false};
    auto c = lorv_core::client::cli_control::ControlClient::connect(hello);
    ASSERT_TRUE(c) << c.error().to_string();
    EXPECT_EQ(c->inner().hello_ok().build, version);
    auto status = c->request(control::req::Status{});
    ASSERT_TRUE(status) << status.error().to_string();
    EXPECT_EQ(std::get<control::reply::Status>(*status).status.build, version);

    lorv_core::client::pane::PaneClient panes;
    auto record = panes.version();
    ASSERT_TRUE(record) << record.error().to_string();
    EXPECT_EQ(record->build, version);
    auto session = panes.spawn({.size = {80, 24, 0, 0},
                                .shell = lorv_core::wire::protocol::ShellSpec{
                                    "/bin/sh", {"-c", "echo \"version=[$LORV]\"; sleep 30"}, false}});
    ASSERT_TRUE(session) << session.error().to_string();
    // A shell under the sanitizers on a busy machine can take a while to print.
    (void)session->output().reader().set_read_timeout(60000ms);
    std::string seen;
    // Output can be cut anywhere, so the loop goes on until the closing bracket has come as well:
    // "version=[26.9" is not enough. A failed or timed-out recv ends it too, and the check below
    // then prints what was seen.
    while (seen.find("version=[") == std::string::npos || seen.find(']', seen.find("version=[")) == std::string::npos) {
        auto msg = session->output().recv();
        if (!msg) break;
        // Output that came before the attach arrives in the attach's snapshot.
        if (auto* o = msg->get<lorv_core::wire::protocol::DaemonMsg::Output>()) seen.append(o->bytes.begin(), o->bytes.end());
        if (auto* s = msg->get<lorv_core::wire::protocol::DaemonMsg::Snapshot>()) seen.append(s->bytes.begin(), s->bytes.end());
    }
    EXPECT_NE(seen.find("version=[" + version + "]"), std::string::npos) << seen;

    // The server names its control socket at start.
    EXPECT_NE(lorv_testing::read_file(dir_.path() / "server.err")
                  .find("lorv-server: control socket at " + (dir_.path() / "control.sock").string() + "\n"),
              std::string::npos);
}

TEST(ServerRunControl, ServesPanesOnlyWhenAnotherServerAnswersOnTheControlSocket) {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv config("LORV_CONFIG_DIR", dir.path().string());
    lorv_testing::ScopedEnv sock("LORV_CONTROL_SOCK", std::nullopt);
    // Bound before the daemon starts, so that its probes find a live control socket and it has to
    // leave that one alone.
    auto other = lorv_core::wire::transport::bind_path(dir.path() / "control.sock");
    ASSERT_TRUE(other) << other.error().to_string();
    // Answers (accepts) every connection the new server's probes make.
    lorv_testing::TestServer answering(
        std::move(*other), [](auto&) {}, 16);
    pid_t pid = lorv_testing::spawn_server_daemon(dir.path());
    ASSERT_GT(pid, 0);
    lorv_core::client::pane::PaneClient panes;
    bool served = false;
    // An answered version request is the sign that the pane socket is served. The assignment
    // inside the condition keeps the result for the check after the loop, which gives up after
    // about 30 seconds.
    for (int i = 0; i < 1500 && !(served = panes.version().has_value()); ++i) std::this_thread::sleep_for(20ms);
    auto err = lorv_testing::read_file(dir.path() / "server.err");
    EXPECT_TRUE(served) << err;
    EXPECT_NE(err.find("another server is answering there, so serving panes only"), std::string::npos) << err;
    lorv_testing::kill_server_daemon(pid);
}

}  // namespace
