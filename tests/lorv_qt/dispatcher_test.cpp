// The dispatcher on the Qt event loop: interface tasks in order on the
// interface thread, background work on named workers, delayed tasks by time
// and cancellable.

#include "lorv_qt/dispatcher.hpp"
#include "lorv_qt/qt_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <pthread.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

// The vector needs no lock: both tasks and the checks run on the test's own thread, which is the
// interface thread while it waits.
TEST(Dispatcher, MainTasksRunInOrderOnTheInterfaceThread) {
    QtDispatcher d(2);
    std::vector<int> order;
    d.post_main([&] { order.push_back(1); });
    d.post_main([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());  // queued, not run in place
    ASSERT_TRUE(wait_until([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(d.is_main_thread());
}

TEST(Dispatcher, BackgroundWorkRunsOnNamedWorkersAndReportsBackOnTheInterfaceThread) {
    QtDispatcher d(2);
    std::string name;
    bool on_main_after = false;
    // Starts as true so that the later check passes only if the worker really wrote to it. It is
    // atomic because a worker thread writes it and the test's thread reads it.
    std::atomic<bool> was_main{true};
    d.post_background([&] {
        // Linux limits a thread name to 16 bytes with its terminator, so the 15 characters of
        // "lorv-background" just fit; a longer name could not be set whole.
        char buf[32] = {0};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        std::string n = buf;
        was_main = d.is_main_thread();
        // The name is copied into the task because the worker's locals may be gone by the time the
        // interface thread runs it. Setting name there also keeps it on one thread, so the wait
        // below can read it without a lock.
        d.post_main([&, n] {
            name = n;
            on_main_after = d.is_main_thread();
        });
    });
    ASSERT_TRUE(wait_until([&] { return !name.empty(); }));
    EXPECT_EQ(name, "lorv-background");
    EXPECT_FALSE(was_main);
    EXPECT_TRUE(on_main_after);
}

TEST(Dispatcher, ManyPostsFromManyThreadsAllArrive) {
    QtDispatcher d(4);
    // A plain int is enough: four workers post at once, but the increments themselves run one by
    // one on the interface thread. A lost post would leave the count under 200 and the wait would
    // fail.
    int arrived = 0;
    for (int i = 0; i < 200; ++i) d.post_background([&] { d.post_main([&] { ++arrived; }); });
    ASSERT_TRUE(wait_until([&] { return arrived == 200; }));
}

TEST(Dispatcher, DelayedTasksRunByTimeAndCanBeCancelled) {
    QtDispatcher d(1);
    std::vector<std::string> order;
    // Posted first but due last, so running in posting order would give "late" before "early" and
    // fail the comparison.
    d.post_delayed(60ms, [&] { order.push_back("late"); });
    auto cancelled = d.post_delayed(20ms, [&] { order.push_back("cancelled"); });
    d.post_delayed(10ms, [&] { order.push_back("early"); });
    EXPECT_NE(cancelled, 0u);
    d.cancel_delayed(cancelled);
    d.cancel_delayed(987654);  // unknown ids are ignored
    ASSERT_TRUE(wait_until([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"early", "late"}));
    // The late task runs at 60 ms, well past the cancelled one's 20 ms, so by now a cancellation
    // that did nothing would have shown in the order. The cancelled entry must not linger in the
    // count either.
    EXPECT_EQ(d.pending_delayed(), 0u);
}

TEST(Dispatcher, DelayedTasksAreNotEarly) {
    QtDispatcher d(1);
    auto start = d.now();
    // The default value stands for "not run yet", which is what the wait looks for.
    ui::Instant ran{};
    d.post_delayed(40ms, [&] { ran = d.now(); });
    ASSERT_TRUE(wait_until([&] { return ran != ui::Instant{}; }));
    // One millisecond of slack under the 40 asked for, so that rounding in the timer does not fail
    // the test.
    EXPECT_GE(ran - start, 39ms);
}

TEST(Dispatcher, AThrowingTaskIsLoggedAndTheLoopGoesOn) {
    QtDispatcher d(1);
    bool after = false;
    // Main tasks run in order, so the second one can set its flag only if the exception of the
    // first was stopped before it left the event loop.
    d.post_main([] { throw std::runtime_error("boom"); });
    d.post_main([&] { after = true; });
    ASSERT_TRUE(wait_until([&] { return after; }));
}

}  // namespace
}  // namespace lorv::qt
