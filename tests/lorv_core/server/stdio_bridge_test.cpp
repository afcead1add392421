// `lorv-server --stdio` as a router runs it: a real server on one
// configuration directory relays a connection to the bridge program, which
// starts and reaches the server of another configuration directory (the
// "other machine").

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "lorv_core/client/control_client.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/server/control_service.hpp"
#include "lorv_core/server/stdio_bridge.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/transport.hpp"
#include "pane_server_testing.hpp"
#include "testing/far_server.hpp"
#include "testing/sshd.hpp"
#include "testing/support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace control = lorv_core::wire::control;
namespace router = lorv_core::wire::router;
namespace protocol = lorv_core::wire::protocol;
using lorv_core::client::pane::PaneClient;

// Everything the stream carries until its end.
std::string read_to_end(lorv_core::wire::transport::UnixStream& s) {
    std::string out;
    std::uint8_t buf[64];
    for (;;) {
        auto n = s.read_some(buf);
        if (!n || *n == 0) return out;
        out.append(reinterpret_cast<char*>(buf), *n);
    }
}

// Types a command into the pane's shell and sees its output (not the echo
// of the typed line, which reads "far$()").
bool echo_far(lorv_core::client::pane::PaneSession& session) {
    protocol::Bytes frame;
    const std::string line = "echo far$()\n";
    if (!protocol::ClientMsg(protocol::ClientMsg::Input{protocol::Bytes(line.begin(), line.end())}).encode(frame))
        return false;
    if (!session.writer().write_all(frame)) return false;
    return server_testing::read_until(session.output(), "far\r\n").find("far\r\n") != std::string::npos;
}

using StdioBridge = lorv_testing::NearAndFarServers;
using lorv_testing::wait_until;

TEST_F(StdioBridge, ControlRouteReachesTheServerOfTheOtherDirectoryAndStartsIt) {
    ASSERT_FALSE(fs::exists(far_.path() / "daemon.pid"));
    auto stream = lorv_core::wire::transport::imp_unix::connect();
    ASSERT_TRUE(stream) << stream.error().to_string();
    auto ack = router::negotiate(*stream, router::RouteHeader::local_stdio(bridge(), bridge_args(false)));
    ASSERT_TRUE(ack) << ack.error().to_string();

    control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, "tok", "near", false};
    auto client = lorv_core::client::control::ControlClient::over_unix(std::move(*stream), hello, nullptr);
    ASSERT_TRUE(client) << client.error().to_string();
    const auto& features = (*client)->hello_ok().features;
    EXPECT_NE(std::find(features.begin(), features.end(), "stdio-bridge"), features.end());

    auto status = (*client)->call_full(control::req::Status{});
    ASSERT_TRUE(status) << status.error().to_string();
    const auto* st = std::get_if<control::reply::Status>(&status->reply);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->status.socket, (far_.path() / "control.sock").string());
    EXPECT_NE(st->status.pid, static_cast<std::uint32_t>(pid_));
    EXPECT_TRUE(fs::exists(far_.path() / "daemon.pid"));
}

// The headless server a bridge starts holds none of the bridge's standard
// error: once the link ends, the bridge is gone and its standard error
// reaches its end, which an ssh running the bridge waits for.
TEST_F(StdioBridge, TheServerItStartsLeavesItsStandardErrorAlone) {
    auto piped = lorv_core::platform::process::start_piped({.program = bridge(), .args = bridge_args(false)});
    ASSERT_TRUE(piped) << piped.error().to_string();
    piped->in.reset();
    std::string err;
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!ended && std::chrono::steady_clock::now() < until) {
        pollfd p{piped->err.get(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(piped->err.get(), buf, sizeof buf);
        if (n > 0)
            err.append(buf, std::size_t(n));
        else
            ended = true;
    }
    EXPECT_TRUE(ended) << err;
    EXPECT_TRUE(lorv_core::platform::process::reap_within(piped->pid, 30s));
    EXPECT_TRUE(fs::exists(far_.path() / "daemon.pid"));
}

TEST_F(StdioBridge, PaneRouteTypesIntoAFarShellThatOutlivesTheLink) {
    PaneClient far(PaneClient::Routed{bridge(), bridge_args(true)});
    auto session = far.spawn({.size = {80, 24, 0, 0}, .shell = protocol::ShellSpec{"/bin/sh", {}, false}});
    ASSERT_TRUE(session) << session.error().to_string();
    const auto id = session->pane_id();
    EXPECT_TRUE(echo_far(*session));
    ASSERT_TRUE(std::move(*session).detach());

    // The link is gone; the far server still holds the shell, and a new
    // link reads its output again.
    PaneClient direct(PaneClient::Path{far_.path() / "daemon.sock"});
    ASSERT_TRUE(wait_until([&] {
        auto panes = direct.list();
        return panes && panes->size() == 1 && panes->front().pane_id == id;
    }));
    auto again = far.observe(id, {80, 24, 0, 0});
    ASSERT_TRUE(again) << again.error().to_string();
    EXPECT_NE(server_testing::read_until(again->output(), "far\r\n").find("far\r\n"), std::string::npos);
}

// The same over ssh: the route's program is a wrapper that runs the bridge
// on the "other machine" through a private sshd on a loopback port.
TEST_F(StdioBridge, OverSshAWrapperScriptLeadsToTheFarServer) {
    if (!fs::exists("/usr/sbin/sshd")) GTEST_SKIP() << "no /usr/sbin/sshd (install openssh-server)";
    lorv_testing::Sshd sshd;
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    std::string script = "#!/bin/sh\nexec";
    for (const auto& a : sshd.argv()) script += " '" + a + "'";
    script += " '" + bridge() + "' \"$@\"\n";
    auto wrapper = far_.path() / "far-server";
    lorv_testing::write_file(wrapper, script);
    fs::permissions(wrapper, fs::perms::owner_all);

    auto stream = lorv_core::wire::transport::imp_unix::connect();
    ASSERT_TRUE(stream) << stream.error().to_string();
    ASSERT_TRUE(router::negotiate(*stream, router::RouteHeader::local_stdio(wrapper.string(), bridge_args(false))));
    control::ControlHello hello{control::CONTROL_VERSION, std::nullopt, "tok", "near", false};
    auto client = lorv_core::client::control::ControlClient::over_unix(std::move(*stream), hello, nullptr);
    ASSERT_TRUE(client) << client.error().to_string();
    auto status = (*client)->call_full(control::req::Status{});
    ASSERT_TRUE(status) << status.error().to_string();
    const auto* st = std::get_if<control::reply::Status>(&status->reply);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->status.socket, (far_.path() / "control.sock").string());

    PaneClient far(PaneClient::Routed{wrapper.string(), bridge_args(true)});
    auto session = far.spawn({.size = {80, 24, 0, 0}, .shell = protocol::ShellSpec{"/bin/sh", {}, false}});
    ASSERT_TRUE(session) << session.error().to_string();
    EXPECT_TRUE(echo_far(*session));
}

// The bridge's copying alone, over socket pairs standing in for standard
// input and output and for the server's socket.
TEST(StdioBridgeCopy, InputEndShutsTheSocketsWriteSideAndDrainsTheServersLastWords) {
    auto io = lorv_core::wire::transport::UnixStream::pair();
    auto srv = lorv_core::wire::transport::UnixStream::pair();
    ASSERT_TRUE(io && srv);
    auto& [client, bridge_io] = *io;
    auto& [server, bridge_sock] = *srv;
    std::thread copier([&] {
        (void)lorv_core::server::stdio_bridge::copy_both_ways(bridge_io.fd(), bridge_io.fd(), bridge_sock.fd());
        ::shutdown(bridge_io.fd(), SHUT_WR);
    });
    auto bytes = [](std::string_view s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
    ASSERT_TRUE(client.write_all(bytes("request")));
    ::shutdown(client.fd(), SHUT_WR);
    // The server reads the request to its end, then answers and closes.
    EXPECT_EQ(read_to_end(server), "request");
    ASSERT_TRUE(server.write_all(bytes("answer")));
    server.close();
    copier.join();
    EXPECT_EQ(read_to_end(client), "answer");
}

}  // namespace
