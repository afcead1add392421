/*
 * Checks that a value behind the lock is reachable by one holder at a time and loses no concurrent
 * updates.
 */
#include "lorv_vt/fair_mutex.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(FairMutex, TryFailsWhileHeldAndSucceedsAfter) {
    lorv_vt::Fair<int> value(1);
    {
        auto g = value.lock();
        *g = 2;
        std::thread t([&] { EXPECT_FALSE(value.try_lock()); });
        t.join();
    }
    auto g = value.try_lock();
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, 2);
}

TEST(FairMutex, TwoThreadsShareIt) {
    lorv_vt::Fair<long> value(0);
    auto work = [&] {
        // The temporary guard lives until the statement ends, so the increment runs under the
        // lock.
        for (int i = 0; i < 10000; ++i) ++*value.lock();
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(*value.lock(), 20000);
}

}  // namespace
