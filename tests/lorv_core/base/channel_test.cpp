// The channel between threads: its ends, its closing, its capacity and its waker.

#include "lorv_core/base/channel.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace lorv_core::base::channel;

TEST(Channel, TheReceiverSeesTheEndOnceEverySenderIsGoneAndTheQueueDrained) {
    auto [tx, rx] = make<int>();
    {
        Sender<int> second = tx;
        EXPECT_TRUE(second.send(1));
    }
    EXPECT_FALSE(rx.finished());  // one sender is left
    EXPECT_TRUE(tx.send(2));
    { auto gone = std::move(tx); }
    EXPECT_FALSE(rx.finished());  // two values are left
    EXPECT_EQ(rx.recv_for(1s), 1);
    EXPECT_EQ(rx.recv_for(1s), 2);
    EXPECT_EQ(rx.recv_for(1s), std::nullopt);
    EXPECT_TRUE(rx.finished());
}

TEST(Channel, ClosingByOneSenderEndsItForAllWhileQueuedValuesStillArrive) {
    auto [tx, rx] = make<std::string>();
    Sender<std::string> other = tx;
    EXPECT_TRUE(tx.send("kept"));
    other.close();
    EXPECT_FALSE(tx.send("refused"));
    EXPECT_EQ(rx.recv_for(1s), "kept");
    EXPECT_EQ(rx.recv_for(10s), std::nullopt);  // ended: returns without waiting out the limit
    EXPECT_TRUE(rx.finished());
}

TEST(Channel, SendsFailOnceTheReceiverIsGone) {
    auto [tx, rx] = make<int>();
    EXPECT_TRUE(tx.send(1));
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send(2));
}

TEST(Channel, AWaitingReceiverIsWokenBySendAndByTheLastSenderLeaving) {
    auto [tx, rx] = make<int>();
    std::thread sender([tx = std::move(tx)] {
        std::this_thread::sleep_for(20ms);
        (void)tx.send(7);
    });
    EXPECT_EQ(rx.recv_for(30s), 7);
    sender.join();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rx.recv_for(30s), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

// A receiver lingering out a window keeps what was sent meanwhile for
// afterwards and is not ended early by it; closing ends the lingering at once.
TEST(Channel, LingeringWaitsOutItsWindowUnlessTheChannelEnds) {
    Channel<int> ch;
    std::thread sender([&] {
        for (int i = 0; i < 1000; ++i) (void)ch.send(i);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ch.linger_until(start + 200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    sender.join();
    int got = 0;
    while (ch.try_recv()) ++got;
    EXPECT_EQ(got, 1000);
    std::thread closer([&] {
        std::this_thread::sleep_for(20ms);
        ch.close();
    });
    const auto again = std::chrono::steady_clock::now();
    EXPECT_TRUE(ch.linger_until(again + 30s));
    EXPECT_LT(std::chrono::steady_clock::now() - again, 20s);
    closer.join();
}

TEST(Channel, ABareChannelEndsOnlyWhenClosedAndAFullOneCountsWhatItRefuses) {
    Channel<int> ch(2);
    bool timed_out = false;
    EXPECT_EQ(ch.recv_until(std::chrono::steady_clock::now() + 10ms, &timed_out), std::nullopt);
    EXPECT_TRUE(timed_out);  // no handles: not ended by having no senders
    EXPECT_TRUE(ch.send(1));
    EXPECT_TRUE(ch.send(2));
    EXPECT_FALSE(ch.send(3));
    EXPECT_FALSE(ch.send(4));
    EXPECT_EQ(ch.dropped(), 2u);
    ch.close();
    EXPECT_TRUE(ch.closed());
    EXPECT_FALSE(ch.send(5));
    EXPECT_EQ(ch.dropped(), 2u);  // refused for being closed, not counted
    EXPECT_EQ(ch.try_recv(), 1);
    EXPECT_EQ(ch.recv(), 2);
    EXPECT_EQ(ch.recv(), std::nullopt);
}

TEST(Channel, AWakerHearsEverySendAndWhatWaitedBeforeItWasSet) {
    auto ch = std::make_shared<Channel<int>>();
    int wakes = 0;
    ch->set_waker([&] { ++wakes; });
    EXPECT_EQ(wakes, 0);  // nothing waits
    EXPECT_TRUE(ch->send(1));
    EXPECT_TRUE(ch->send(2));
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(ch->try_recv(), 1);

    int late = 0;
    ch->set_waker([&] { ++late; });  // 2 still waits
    EXPECT_EQ(late, 1);
    EXPECT_TRUE(ch->send(3));
    EXPECT_EQ(late, 2);
    EXPECT_EQ(wakes, 2);  // the waker replaced hears nothing more
}

TEST(Channel, NoWakeOnceTheChannelEndedForItsReceiver) {
    struct Case {
        const char* how;
        void (*end)(Channel<int>&);
    };
    const Case cases[] = {
        {"closed", [](Channel<int>& ch) { ch.close(); }},
        {"receiver gone", [](Channel<int>& ch) { ch.detach_receiver(); }},
    };
    for (const auto& c : cases) {
        auto ch = std::make_shared<Channel<int>>();
        int wakes = 0;
        ch->set_waker([&] { ++wakes; });
        c.end(*ch);
        EXPECT_FALSE(ch->send(1)) << c.how;
        ch->set_waker([&] { ++wakes; });
        EXPECT_EQ(wakes, 0) << c.how;
    }
}

TEST(Channel, AWakeUnderWayIsOverWhenCloseReturns) {
    auto ch = std::make_shared<Channel<int>>();
    std::atomic<int> state{0};  // 1: the wake began, 2: it ended
    ch->set_waker([&] {
        state = 1;
        state.notify_all();
        state.wait(1);  // until the closing thread has started
        std::this_thread::sleep_for(20ms);
        state = 2;
    });
    std::thread sender([&] { (void)ch->send(1); });
    state.wait(0);
    state = 3;  // lets the wake go on; close must wait for it
    state.notify_all();
    ch->close();
    EXPECT_EQ(state.load(), 2);
    sender.join();
}
