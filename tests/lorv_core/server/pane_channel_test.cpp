// A streamed subscriber's channel: output goes to the socket at once only
// when nothing is queued ahead of it, and what the socket does not take of
// it at once goes with the writer before anything after it, so the stream
// keeps its order.

#include "lorv_core/server/pane_channel.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lorv_core/server/pane_server.hpp"
#include "lorv_core/server/pane_session.hpp"
#include "lorv_core/wire/frame.hpp"
#include "testing/thread_wakes.hpp"

namespace {

using namespace lorv_core::server;
using lorv_core::wire::protocol::Bytes;
using lorv_core::wire::protocol::DaemonMsg;
using Sent = MsgSender::Sent;

DaemonMsg::Output out(std::string text) { return {Bytes(text.begin(), text.end())}; }

// Every message on the socket until its end, Output as "o:<bytes>", others
// by their debug form.
std::vector<std::string> read_all(int fd) {
    lorv_core::wire::protocol::FdStream in(fd);
    lorv_core::wire::protocol::FrameReader reader;
    std::vector<std::string> seen;
    for (;;) {
        auto frame = reader.next(in);
        if (!frame || !*frame) break;
        auto msg = DaemonMsg::from_frame((*frame)->kind, std::move((*frame)->payload));
        if (!msg) break;
        if (auto* o = msg->get<DaemonMsg::Output>())
            seen.push_back("o:" + std::string(o->bytes.begin(), o->bytes.end()));
        else
            seen.push_back("other");
    }
    return seen;
}

TEST(PaneChannel, SmallOutputGoesDirectOnlyWithNothingQueuedAhead) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    auto [tx, rx, link] = stream_channel(sv[0]);
    EXPECT_EQ(tx.send_output(out("a")), Sent::Direct);
    // A large output queues, and what follows it queues behind it: small
    // output, and any other message.
    std::string large(kDirectMax + 1, 'b');
    EXPECT_EQ(tx.send_output(out(large)), Sent::Queued);
    EXPECT_EQ(tx.send_output(out("c")), Sent::Queued);
    EXPECT_TRUE(tx.send(DaemonMsg::Cwd{"/"}));
    EXPECT_EQ(tx.send_output(out("d")), Sent::Queued);
    auto writer = spawn_writer(std::move(rx), sv[0], nullptr, link);
    // Once the writer has written the queue, small output goes direct again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(link->mu);
            if (link->queued == 0) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(tx.send_output(out("e")), Sent::Direct);
    { auto drop = std::move(tx); }
    writer.join();
    auto seen = read_all(sv[1]);
    ::close(sv[1]);
    // The writer joins consecutive output into one message.
    std::vector<std::string> want{"o:a", "o:" + large + "c", "other", "o:d", "o:e"};
    EXPECT_EQ(seen, want);
}

TEST(PaneChannel, OutputOfManyWritesArrivesInOrder) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    auto [tx, rx, link] = stream_channel(sv[0]);
    // Sizes on both sides of the direct limit, fast enough to fill the
    // socket, so that many a direct write is taken only in part.
    std::vector<std::string> pieces;
    std::string want;
    for (int i = 0; i < 3000; ++i) {
        const std::size_t size = i % 97 == 0 ? kDirectMax + 1 : i % 7 == 0 ? 8000 + std::size_t(i) * 13
                                                                           : 1 + i % 300;
        pieces.emplace_back(size, char('a' + i % 26));
        want += pieces.back();
    }
    auto writer = spawn_writer(std::move(rx), sv[0], nullptr, link);
    std::thread reader_side([&, fd = sv[1]] {
        std::string got;
        for (const auto& m : read_all(fd)) got += m.substr(2);
        EXPECT_EQ(got, want);
    });
    for (const auto& piece : pieces) ASSERT_NE(tx.send_output(out(piece)), Sent::Failed);
    { auto drop = std::move(tx); }
    writer.join();
    reader_side.join();
    ::close(sv[1]);
}

// A socket that takes only the start of a direct output: its end goes with
// the writer, ahead of the output sent after it, and the gate falls back to
// nothing once all of it is written.
TEST(PaneChannel, WhatTheSocketLeftOfADirectOutputGoesFirstWithTheWriter) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const int small = 16 << 10;
    ASSERT_EQ(::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    auto [tx, rx, link] = stream_channel(sv[0]);
    auto gate = std::make_shared<pane::OutputGate>();
    const std::string large(kDirectMax, 'x');
    gate->add(std::int64_t(large.size()));
    // Nobody reads the socket yet: it takes a part of the frame.
    ASSERT_EQ(tx.send_output(out(large)), Sent::Queued);
    {
        std::lock_guard lock(link->mu);
        ASSERT_FALSE(link->rest.empty());
    }
    gate->add(1);
    ASSERT_EQ(tx.send_output(out("y")), Sent::Queued);
    auto writer = spawn_writer(std::move(rx), sv[0], gate, link);
    std::vector<std::string> seen;
    std::thread reader_side([&, fd = sv[1]] { seen = read_all(fd); });
    { auto drop = std::move(tx); }
    writer.join();
    reader_side.join();
    ::close(sv[1]);
    EXPECT_EQ(seen, (std::vector<std::string>{"o:" + large, "o:y"}));
    EXPECT_EQ(gate->in_flight(), 0);
}

// An idle subscriber's writer sleeps until there is something to write,
// and its channel's end wakes it: the last sender gone, or a close.
TEST(PaneChannel, AnIdleWriterSleepsUntilAMessageOrTheEnd) {
    for (bool close_it : {false, true}) {
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        auto [tx, rx, link] = stream_channel(sv[0]);
        auto before = lorv_testing::thread_wakes("lorv-daemon-writer");
        auto writer = spawn_writer(std::move(rx), sv[0], nullptr, link);
        std::map<int, long> mine;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (mine.empty() && std::chrono::steady_clock::now() < deadline) {
            mine = lorv_testing::new_threads(before, lorv_testing::thread_wakes("lorv-daemon-writer"));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(mine.size(), 1u);
        const int tid = mine.begin()->first;
        // Settled in its wait, then a quiet stretch longer than any wake it had.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long settled = lorv_testing::thread_wakes("lorv-daemon-writer").at(tid);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_EQ(lorv_testing::thread_wakes("lorv-daemon-writer").at(tid), settled) << "the idle writer woke";
        ASSERT_TRUE(tx.send(DaemonMsg::Cwd{"/"}));
        if (close_it)
            tx.close();
        else {
            auto drop = std::move(tx);
        }
        writer.join();
        EXPECT_EQ(read_all(sv[1]), std::vector<std::string>{"other"});
        ::close(sv[1]);
    }
}

}  // namespace
