#pragma once
// Panes against the real lorv-server in a temporary configuration
// directory, and a fake peer on a socket pair for exact message sequences.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "testing/scoped_env.hpp"
#include "testing/server_process.hpp"
#include "testing/support.hpp"

namespace pane_testing {

using namespace std::chrono_literals;
namespace pt = lorv_app::terminal::link;
namespace protocol = lorv_core::wire::protocol;
using protocol::ClientMsg;
using protocol::DaemonMsg;

using lorv_testing::eventually;

inline protocol::ShellSpec sh(std::string script) { return protocol::ShellSpec{"/bin/sh", {"-c", std::move(script)}, false}; }

// Everything the pane's emulator holds, history and screen.
inline std::string screen(pt::RemoteTerminal& rt) {
    auto t = rt.term->lock();
    return t->full_text();
}

// Waits until the pane shows `needle`.
inline bool shows(pt::RemoteTerminal& rt, const std::string& needle, std::chrono::milliseconds limit = 30s) {
    return eventually([&] { return screen(rt).find(needle) != std::string::npos; }, limit);
}

// A configuration directory of the test's own; the server is started on it
// unless told otherwise, and killed at the end.
class ServerDir {
public:
    explicit ServerDir(bool start = true) {
        std::filesystem::create_directories(dir_.path() / "home");
        if (start) this->start();
    }
    ~ServerDir() {
        lorv_testing::kill_server_daemon(pid_);
        // A server the code under test started itself.
        if (auto pid = recorded_pid(); pid > 0) ::kill(pid, SIGKILL);
    }
    void start() {
        pid_ = lorv_testing::spawn_server_daemon(dir_.path());
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(eventually([&] {
            auto c = lorv_core::wire::transport::connect_path(dir_.path() / "daemon.sock");
            return c.has_value();
        })) << lorv_testing::read_file(dir_.path() / "server.err");
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    pid_t recorded_pid() const {
        auto text = lorv_testing::read_file(dir_.path() / "daemon.pid");
        return text.empty() ? -1 : pid_t(std::atoi(text.c_str()));
    }

private:
    lorv_testing::TempDir dir_;
    pid_t pid_ = -1;
};

// The server of this process's configuration directory.
class LocalServer {
public:
    explicit LocalServer(bool start = true) {
        if (!start) return;
        dir_.start();
        noted_before_ = lorv_core::server::spawn::local_daemon();
        (void)lorv_core::server::spawn::ensure_running();  // notes the server's features
        started_ = true;
    }
    // The features noted are this server's, which is gone with the fixture:
    // a later test's pane must not wait for a resize echo nobody sends.
    ~LocalServer() {
        if (started_) lorv_core::server::spawn::note_local_daemon(noted_before_);
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }
    ServerDir& dir() { return dir_; }

private:
    std::optional<lorv_core::wire::protocol::DaemonVersion> noted_before_;
    bool started_ = false;
    ServerDir dir_{false};
    lorv_testing::ScopedEnv env_{"LORV_CONFIG_DIR", dir_.path().c_str()};
    lorv_testing::ScopedEnv home_{"HOME", (dir_.path() / "home").c_str()};
    lorv_testing::ScopedEnv exe_{"LORV_SERVER_EXE", lorv_testing::program("lorv-server").c_str()};
};

// A route to `far`'s server through the local server's relay: a program per
// link (a perl bridge to its socket) plays the far machine's stdio.
inline pt::PaneRoute route_to(const ServerDir& far, bool resize_echo = true) {
    const char* bridge = R"(use IO::Socket::UNIX; use IO::Select;
my $s = IO::Socket::UNIX->new(Type => SOCK_STREAM(), Peer => $ARGV[0]) or die "connect: $!";
binmode STDIN; binmode STDOUT; my $sel = IO::Select->new(\*STDIN, $s); my $in_open = 1;
while (my @ready = $sel->can_read) { for my $h (@ready) {
  my $n = sysread($h, my $buf, 65536);
  if (!$n) { if ($h == $s) { exit 0 } $sel->remove(\*STDIN); shutdown($s, 1); next }
  my $out = $h == $s ? \*STDOUT : $s; my $off = 0;
  while ($off < $n) { my $w = syswrite($out, $buf, $n - $off, $off); die "write: $!" unless defined $w; $off += $w }
} })";
    pt::PaneWorkspace ws;
    ws.label = "far box";
    ws.target.kind = lorv_core::config::session::RemoteTarget::LocalStdio{
        "/usr/bin/perl", {"-e", bridge, (far.path() / "daemon.sock").string()}};
    ws.resize_echo = resize_echo;
    return pt::PaneRoute::for_workspace(ws);
}

}  // namespace pane_testing
