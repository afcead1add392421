// A pane's event queue and its waker: once the receiving end is closed no
// wake is under way, so a sender on another thread never reaches an
// interface that is being torn down.

#include "lorv_app/terminal/link/event_proxy.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace lorv_app::terminal::link {
namespace {

using namespace std::chrono_literals;

TEST(EventQueue, NoWakeRunsOnceTheReceiverIsClosed) {
    auto [proxy, receiver] = EventProxy::channel();
    std::atomic<bool> closed{false}, woke{false}, late{false};
    receiver.queue().set_waker([&] {
        woke = true;
        // A slow wake: the receiver is closed meanwhile.
        std::this_thread::sleep_for(2ms);
        if (closed) late = true;
    });
    std::atomic<bool> stop{false};
    std::thread sender([&, p = proxy]() mutable {
        while (!stop) p.send_event(lorv_vt::event::Wakeup{});
    });
    while (!woke) std::this_thread::sleep_for(100us);
    receiver.queue().close_receiver();
    closed = true;
    std::this_thread::sleep_for(10ms);
    stop = true;
    sender.join();
    EXPECT_FALSE(late);
    EXPECT_FALSE(receiver.try_recv());
}

TEST(EventQueue, EventsQueuedBeforeTheWakerAreKeptAndEachPushWakes) {
    auto [proxy, receiver] = EventProxy::channel();
    proxy.send_event(lorv_vt::event::Wakeup{});
    int wakes = 0;
    receiver.queue().set_waker([&] { ++wakes; });
    proxy.send_event(lorv_vt::event::Bell{});
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(receiver.drain().size(), 2u);
}

}  // namespace
}  // namespace lorv_app::terminal::link
