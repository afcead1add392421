// What the real backend does when an in-place restart ends a connection in
// the middle of a request, over stand-ins for the server on the sockets of
// a configuration directory: the first connection ends the way the old
// image's do when it replaces itself, the next one is the new image's.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lorv_cli/backend.hpp"
#include "lorv_cli/reach.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_core/wire/frame.hpp"
#include "lorv_core/wire/socket_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

namespace backend = lorv_cli::backend;
namespace control = lorv_core::wire::control;
namespace protocol = lorv_core::wire::protocol;
namespace transport = lorv_core::wire::transport;
namespace machine = lorv_core::layout::machine;
using lorv_core::base::ErrorKind;

// Holds the directory's server seat as a server does (the lock and its
// pid), so a client that lost its connection waits for the new image
// instead of concluding that no server runs.
class Seat {
public:
    explicit Seat(const std::filesystem::path& dir) {
        fd_ = ::open((dir / "daemon.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
        auto pid = std::to_string(::getpid());
        EXPECT_EQ(::write(fd_, pid.data(), pid.size()), ssize_t(pid.size()));
    }
    ~Seat() { ::close(fd_); }
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

private:
    int fd_ = -1;
};

struct Directory {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv config{"LORV_CONFIG_DIR", dir.path().c_str()};
    lorv_testing::ScopedEnv control_sock{"LORV_CONTROL_SOCK", nullptr};
    Seat seat{dir.path()};
};

// What a stand-in heard, across its connections.
struct Heard {
    std::mutex mu;
    std::vector<std::string> requests;
    int connections = 0;
    void add(std::string what) {
        std::lock_guard lock(mu);
        requests.push_back(std::move(what));
    }
};

// Answers a control hello as a server of this dialect does.
void answer_hello(transport::UnixStream& conn) {
    control::ControlHelloOk ok;
    ok.control_version = control::CONTROL_VERSION;
    ok.protocol_version = protocol::kPaneProtocol;
    ok.build = "stand-in";
    ok.separator = "/";
    auto hello = control::ControlServerMsg{control::smsg::HelloOk{ok}}.to_frame();
    ASSERT_TRUE(hello);
    ASSERT_TRUE(protocol::write_frame(conn, hello->kind, hello->payload));
}

// A control server whose first connection reads the hello and the request,
// answers the hello and goes without answering the request; the second
// answers a TabCreate with the tab it names.
void serve_control(transport::UnixStream& conn, Heard& heard) {
    int n = 0;
    {
        std::lock_guard lock(heard.mu);
        n = heard.connections++;
    }
    if (!protocol::read_frame(conn)) return;
    answer_hello(conn);
    auto frame = protocol::read_frame(conn);
    ASSERT_TRUE(frame);
    auto msg = control::ControlClientMsg::from_frame(frame->kind, std::move(frame->payload));
    ASSERT_TRUE(msg);
    auto* request = std::get_if<control::cmsg::Request>(&msg->msg);
    ASSERT_NE(request, nullptr);
    auto* create = std::get_if<control::req::TabCreate>(&request->req);
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(create->tab);
    heard.add(create->tab->to_string());
    if (n == 0) return;  // read, perhaps acted on, never answered
    machine::Tab tab;
    tab.id = *create->tab;
    tab.root = machine::PaneNode::leaf(create->pane.pane);
    auto reply = control::ControlServerMsg{
        control::smsg::Response{request->req_id, control::ReplyOkBody{control::reply::TabTree{machine::Box(tab)}}}}
                     .to_frame();
    ASSERT_TRUE(reply);
    ASSERT_TRUE(protocol::write_frame(conn, reply->kind, reply->payload));
}

TEST(BackendThroughARestart, ATabCreateWhoseAnswerWasLostIsAskedAgain) {
    Directory d;
    Heard heard;
    lorv_testing::TestServer server(
        *transport::bind_path(d.dir.path() / "control.sock"),
        [&](transport::UnixStream& conn) { serve_control(conn, heard); }, 2);
    backend::real::RealBackend real(std::nullopt);
    const auto tab = machine::TabId::new_v4();
    machine::PaneSeed seed;
    seed.pane = 42;
    auto r = real.control(control::req::TabCreate{lorv_core::config::session::WorkspaceId::new_v4(), std::nullopt,
                                                  seed, tab});
    ASSERT_TRUE(r) << r.error().to_string();
    auto* made = std::get_if<control::reply::TabTree>(&*r);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->tree->id, tab);
    std::lock_guard lock(heard.mu);
    EXPECT_EQ(heard.requests, (std::vector<std::string>{tab.to_string(), tab.to_string()}));
}

// A pane server whose first connection is closed as the old image closes it:
// with the client's request unread, or read whole (the input written, the
// acknowledgement never sent). Later connections take the input and
// acknowledge it.
enum class FirstEnd { Unread,
                      ReadWhole };

void serve_pane(transport::UnixStream& conn, Heard& heard, FirstEnd first) {
    int n = 0;
    {
        std::lock_guard lock(heard.mu);
        n = heard.connections++;
    }
    if (n == 0 && first == FirstEnd::Unread) {
        pollfd p{conn.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30'000), 1);
        return;  // closed with the request still in the socket
    }
    auto frame = protocol::read_frame(conn);
    ASSERT_TRUE(frame);
    auto msg = protocol::ClientMsg::from_frame(frame->kind, std::move(frame->payload));
    ASSERT_TRUE(msg);
    auto* input = std::get_if<protocol::ClientMsg::SendInput>(&msg->msg);
    ASSERT_NE(input, nullptr);
    heard.add(std::string(input->bytes.begin(), input->bytes.end()));
    if (n == 0) return;
    ASSERT_TRUE(protocol::DaemonMsg(protocol::DaemonMsg::InputAck{input->pane_id}).encode(conn));
}

TEST(BackendThroughARestart, InputIsSentAgainOnlyWhenTheServerTookNoneOfIt) {
    for (auto first : {FirstEnd::Unread, FirstEnd::ReadWhole}) {
        bool unread = first == FirstEnd::Unread;
        SCOPED_TRACE(unread ? "closed unread" : "read, then closed unanswered");
        Directory d;
        Heard heard;
        {
            lorv_testing::TestServer server(
                *transport::bind_path(d.dir.path() / "daemon.sock"),
                [&](transport::UnixStream& conn) { serve_pane(conn, heard, first); }, 2);
            backend::real::RealBackend real(std::nullopt);
            auto sent = real.send_input(7, "typed");
            if (unread) {
                EXPECT_TRUE(sent) << sent.error().to_string();
            } else {
                ASSERT_FALSE(sent);
                EXPECT_EQ(sent.error().kind(), ErrorKind::UnexpectedEof) << sent.error().to_string();
            }
        }
        // Typed once either way: never twice.
        EXPECT_EQ(heard.requests, std::vector<std::string>{"typed"});
        EXPECT_EQ(heard.connections, unread ? 2 : 1);
    }
}

// A server that crashed in the middle of a call: the connection is cut
// with the request unread (a reset) or read and never answered (the end of
// the stream), and no process holds the seat any more. The call says no
// server runs, and how to start one, as a refused connection does.
void serve_then_crash(transport::UnixStream& conn, FirstEnd end) {
    if (!protocol::read_frame(conn)) return;
    answer_hello(conn);
    pollfd p{conn.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30'000), 1);
    if (end == FirstEnd::ReadWhole) (void)protocol::read_frame(conn);
}

TEST(BackendThroughARestart, ACallCutByAServerThatDiedSaysHowToStartOne) {
    const std::string hint = std::string(backend::kUnreachable) + ": ";
    for (auto end : {FirstEnd::Unread, FirstEnd::ReadWhole}) {
        SCOPED_TRACE(end == FirstEnd::Unread ? "reset" : "ended unanswered");
        lorv_testing::TempDir dir;
        lorv_testing::ScopedEnv config{"LORV_CONFIG_DIR", dir.path().c_str()};
        lorv_testing::ScopedEnv control_sock{"LORV_CONTROL_SOCK", nullptr};
        lorv_testing::TestServer server(
            *transport::bind_path(dir.path() / "control.sock"),
            [&](transport::UnixStream& conn) { serve_then_crash(conn, end); }, 1);
        backend::real::RealBackend real(std::nullopt);
        auto r = real.control(control::req::MachineGet{});
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().to_string().starts_with(hint)) << r.error().to_string();
    }
    // While a server holds the seat the cut is its restart's, not a crash:
    // no such hint.
    Directory d;
    EXPECT_FALSE(backend::name_missing_server(lorv_core::base::Error::os(ECONNRESET)).to_string().starts_with(hint));
}

TEST(BackendThroughARestart, WhatMayBeAskedAgain) {
    namespace req = control::req;
    const auto ws = lorv_core::config::session::WorkspaceId::new_v4();
    EXPECT_TRUE(backend::repeats_harmlessly(req::MachineGet{}));
    EXPECT_TRUE(backend::repeats_harmlessly(req::TabCreate{ws, std::nullopt, {}, machine::TabId::new_v4()}));
    EXPECT_FALSE(backend::repeats_harmlessly(req::TabCreate{ws, std::nullopt, {}, std::nullopt}));
    EXPECT_FALSE(backend::repeats_harmlessly(req::TabClose{ws, machine::TabId::new_v4()}));
}

}  // namespace
