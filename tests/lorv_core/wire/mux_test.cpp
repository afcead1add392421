// The multiplexed link: its frames, and two engines over a socket pair
// standing in for the ssh between them, the far one's channels led to
// socket pairs standing in for the far server's sockets.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "lorv_core/wire/mux_engine.hpp"
#include "lorv_core/wire/mux_frames.hpp"
#include "lorv_core/wire/transport.hpp"

namespace {

using namespace std::chrono_literals;
namespace mux = lorv_core::wire::mux;
using lorv_core::wire::transport::UnixStream;

mux::Bytes bytes(std::string_view s) { return mux::Bytes(s.begin(), s.end()); }

bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(MuxFrames, EachOperationRoundTripsThroughPiecesOfAnyLength) {
    const std::vector<mux::Frame> frames{
        {mux::Op::Hello, 0, bytes(mux::kHello)},
        {mux::Op::Open, 1, bytes("pane")},
        {mux::Op::Opened, 1, {}},
        {mux::Op::Refused, 7, bytes("no such socket")},
        {mux::Op::Data, 0xfffffffe, mux::Bytes(mux::kMaxData, 0x5a)},
        {mux::Op::Eof, 3, {}},
        {mux::Op::Close, 3, {}},
    };
    mux::Bytes wire;
    for (const auto& f : frames) mux::append(wire, f.op, f.channel, f.body);
    mux::append_credit(wire, 9, 123456);
    for (std::size_t piece : {std::size_t(1), std::size_t(5), std::size_t(4096), wire.size()}) {
        mux::Parser parser;
        std::vector<mux::Frame> got;
        for (std::size_t at = 0; at < wire.size(); at += piece) {
            parser.feed(std::span(wire).subspan(at, std::min(piece, wire.size() - at)));
            while (auto f = parser.next()) {
                ASSERT_TRUE(f) << f.error().to_string();
                if (!*f) break;
                got.push_back(std::move(**f));
            }
        }
        ASSERT_EQ(got.size(), frames.size() + 1) << piece;
        for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(got[i], frames[i]) << i;
        EXPECT_EQ(mux::credit_of(got.back()).value_or(0), 123456u);
        EXPECT_EQ(parser.pending(), 0u);
    }
}

TEST(MuxFrames, WhatIsNotAMultiplexedLinkIsAnError) {
    struct Case {
        std::string_view what;
        mux::Bytes wire;
    };
    mux::Bytes too_long;
    mux::append(too_long, mux::Op::Data, 1, mux::Bytes(mux::kMaxFrame, 0));
    const std::vector<Case> cases{
        // A control client's HELLO (kind 1), as an older far server's bridge would relay it.
        {"another protocol's frame", {2, 0, 0, 0, 1, '{', '}'}},
        {"a payload without its channel", {2, 0, 0, 0, static_cast<std::uint8_t>(mux::Op::Data), 0, 0}},
        {"a frame over the limit", too_long},
    };
    for (const auto& c : cases) {
        mux::Parser parser;
        parser.feed(c.wire);
        auto f = parser.next();
        EXPECT_FALSE(f) << c.what;
    }
    mux::Frame short_credit{mux::Op::Credit, 1, {1, 2}};
    EXPECT_FALSE(mux::credit_of(short_credit));
}

// The far server's sockets: each channel opened gets one end of a pair,
// the test the other.
class FarSockets {
public:
    mux::Engine::Accept accept() {
        return [this](std::string_view name) -> lorv_core::base::Result<lorv_core::platform::UniqueFd> {
            if (name != "pane" && name != "control")
                return lorv_core::base::fail(lorv_core::base::ErrorKind::NotFound, "no socket \"" + std::string(name) + "\"");
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
                return std::unexpected(lorv_core::base::Error::last_os());
            {
                std::lock_guard lock(mu_);
                served_.emplace_back(lorv_core::platform::UniqueFd(sv[1]));
            }
            cv_.notify_all();
            return lorv_core::platform::UniqueFd(sv[0]);
        };
    }
    // The test's end of the n-th channel opened.
    UnixStream& served(std::size_t n) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, 30s, [&] { return served_.size() > n; });
        return served_.at(n);
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<UnixStream> served_;
};

class MuxEngine : public ::testing::Test {
protected:
    void SetUp() override {
        auto pair = UnixStream::pair();
        ASSERT_TRUE(pair);
        near_io_ = std::move(pair->first);
        far_io_ = std::move(pair->second);
        near_ = std::make_unique<mux::Engine>(near_io_.fd(), near_io_.fd(), mux::Parser{});
        far_ = std::make_unique<mux::Engine>(far_io_.fd(), far_io_.fd(), mux::Parser{}, far_sockets_.accept());
        near_loop_ = std::thread([&] { (void)near_->run(); });
        far_loop_ = std::thread([&] { (void)far_->run(); });
    }
    void TearDown() override {
        near_->stop();
        far_->stop();
        if (near_loop_.joinable()) near_loop_.join();
        if (far_loop_.joinable()) far_loop_.join();
    }
    // A near client whose channel is carried on a thread of its own; the
    // test holds the client's other end.
    struct Carried {
        UnixStream client;
        UnixStream route;
        std::future<mux::Engine::Outcome> outcome;
    };
    // Kept until the engines are stopped, which ends every carry.
    Carried& carry(std::string socket) {
        auto pair = UnixStream::pair();
        EXPECT_TRUE(pair);
        Carried& c = carried_.emplace_back(Carried{std::move(pair->first), std::move(pair->second), {}});
        c.outcome = std::async(std::launch::async, [this, socket, fd = c.route.fd()] { return near_->carry(socket, fd); });
        return c;
    }
    static std::string read_some(UnixStream& s, std::size_t want) {
        (void)s.set_read_timeout(30s);
        std::string got;
        std::uint8_t buf[4096];
        while (got.size() < want) {
            auto n = s.read_some(std::span(buf, std::min(sizeof buf, want - got.size())));
            if (!n || *n == 0) break;
            got.append(reinterpret_cast<char*>(buf), *n);
        }
        return got;
    }
    static bool write(UnixStream& s, std::string_view text) {
        return bool(s.write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    }

    UnixStream near_io_, far_io_;
    FarSockets far_sockets_;
    std::unique_ptr<mux::Engine> near_, far_;
    std::thread near_loop_, far_loop_;
    std::deque<Carried> carried_;
};

TEST_F(MuxEngine, AChannelCarriesBothWaysAndEndsWhenBothSidesHaveEnded) {
    auto& c = carry("pane");
    UnixStream& server = far_sockets_.served(0);
    ASSERT_TRUE(write(c.client, "keys"));
    EXPECT_EQ(read_some(server, 4), "keys");
    ASSERT_TRUE(write(server, "echo"));
    EXPECT_EQ(read_some(c.client, 4), "echo");
    // The client's end reaches the server, whose last words still come back.
    ::shutdown(c.client.fd(), SHUT_WR);
    EXPECT_EQ(read_some(server, 1), "");
    ASSERT_TRUE(write(server, "bye"));
    ::shutdown(server.fd(), SHUT_WR);
    EXPECT_EQ(read_some(c.client, 10), "bye");
    ASSERT_EQ(c.outcome.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(c.outcome.get().carried, mux::Engine::Carried::Done);
    EXPECT_TRUE(eventually([&] { return far_->channels() == 0 && near_->channels() == 0; }));
}

TEST_F(MuxEngine, ASocketTheFarSideCannotReachIsRefusedWithItsReason) {
    auto& c = carry("nowhere");
    ASSERT_EQ(c.outcome.wait_for(30s), std::future_status::ready);
    auto outcome = c.outcome.get();
    EXPECT_EQ(outcome.carried, mux::Engine::Carried::Refused);
    EXPECT_NE(outcome.why.find("no socket \"nowhere\""), std::string::npos) << outcome.why;
    // The route may still answer on its connection.
    EXPECT_TRUE(write(c.route, "refused"));
    EXPECT_EQ(read_some(c.client, 7), "refused");
}

TEST_F(MuxEngine, AChannelWhoseReaderStopsHoldsUpNoOther) {
    auto& flood = carry("pane");
    UnixStream& flooding = far_sockets_.served(0);
    auto& echo = carry("pane");
    UnixStream& echoing = far_sockets_.served(1);
    // The flooding pane writes until its socket takes no more: its client
    // never reads, so once its window is used up the far side stops
    // reading it.
    ASSERT_EQ(::fcntl(flooding.fd(), F_SETFL, ::fcntl(flooding.fd(), F_GETFL) | O_NONBLOCK), 0);
    std::string chunk(4096, 'y');
    std::size_t written = 0;
    const auto until = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        const ssize_t w = ::send(flooding.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (w > 0) {
            written += std::size_t(w);
            continue;
        }
        pollfd p{flooding.fd(), POLLOUT, 0};
        if (::poll(&p, 1, 500) == 0 || std::chrono::steady_clock::now() > until) break;
    }
    // It was held to its window and the buffers of the sockets on its way.
    EXPECT_GT(written, std::size_t(mux::kWindow));
    EXPECT_LT(written, std::size_t(mux::kWindow) + 16u * 1024 * 1024);
    // Meanwhile the other channel's keys and echo go both ways at once.
    for (int i = 0; i < 50; ++i) {
        const std::string key = "k" + std::to_string(i % 10);
        ASSERT_TRUE(write(echo.client, key));
        ASSERT_EQ(read_some(echoing, key.size()), key);
        ASSERT_TRUE(write(echoing, key));
        ASSERT_EQ(read_some(echo.client, key.size()), key) << i;
    }
    // Once the flooded client reads, everything written arrives, in order.
    const std::string got = read_some(flood.client, written);
    EXPECT_EQ(got.size(), written);
    EXPECT_EQ(got.find_first_not_of('y'), std::string::npos);
}

TEST_F(MuxEngine, TheLinksEndEndsEveryChannelAndItsClientSeesTheEnd) {
    auto& a = carry("pane");
    ASSERT_TRUE(write(a.client, "x"));
    EXPECT_EQ(read_some(far_sockets_.served(0), 1), "x");
    auto& b = carry("control");
    (void)far_sockets_.served(1);
    // The far end goes, and with it the stream, as when ssh ends.
    far_->stop();
    far_loop_.join();
    far_io_.close();
    for (auto* c : {&a, &b}) {
        ASSERT_EQ(c->outcome.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(c->outcome.get().carried, mux::Engine::Carried::Done);
        EXPECT_EQ(read_some(c->client, 1), "");
    }
    // A channel asked for once the link is gone is told so at once.
    auto& late = carry("pane");
    ASSERT_EQ(late.outcome.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(late.outcome.get().carried, mux::Engine::Carried::Gone);
}

// The far side played by the test, frame by frame: one that sends past the
// credit it was given loses the channel, and the near side holds no more.
TEST(MuxEngineCredit, AFarSideSendingPastItsCreditLosesTheChannel) {
    auto io = UnixStream::pair();
    auto client = UnixStream::pair();
    ASSERT_TRUE(io && client);
    mux::Engine near(io->first.fd(), io->first.fd(), mux::Parser{});
    std::thread loop([&] { (void)near.run(); });
    auto carried = std::async(std::launch::async, [&] { return near.carry("pane", client->second.fd()); });
    // Stopped before the carry is waited for, whatever the test found.
    struct Stop {
        mux::Engine& engine;
        std::thread& loop;
        ~Stop() {
            engine.stop();
            loop.join();
        }
    } stop{near, loop};
    UnixStream& far = io->second;
    (void)far.set_read_timeout(30s);
    mux::Parser parser;
    auto next = [&]() -> std::optional<mux::Frame> {
        for (;;) {
            if (auto f = parser.next(); f && *f) return std::move(**f);
            std::uint8_t buf[4096];
            auto n = far.read_some(buf);
            if (!n || *n == 0) return std::nullopt;
            parser.feed(std::span(buf, *n));
        }
    };
    auto open = next();
    ASSERT_TRUE(open);
    ASSERT_EQ(open->op, mux::Op::Open);
    mux::Bytes out;
    mux::append(out, mux::Op::Opened, open->channel);
    // Far past the window and what the near side may have handed on and
    // granted again: its client never reads.
    for (std::size_t sent = 0; sent <= 16 * mux::kWindow; sent += mux::kMaxData)
        mux::append(out, mux::Op::Data, open->channel, mux::Bytes(mux::kMaxData, 'z'));
    ASSERT_TRUE(far.write_all(out));
    // The near side says the channel is closed, and its client sees the end.
    std::optional<mux::Frame> f;
    while ((f = next()) && f->op != mux::Op::Close) {
    }
    ASSERT_TRUE(f);
    EXPECT_EQ(f->channel, open->channel);
    ASSERT_EQ(carried.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(carried.get().carried, mux::Engine::Carried::Done);
}

}  // namespace
