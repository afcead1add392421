// The background pool: threads start as work comes in, never more than its
// size run at once, and everything posted runs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "lorv_ui/executor.hpp"

namespace {

using namespace std::chrono_literals;

TEST(ThreadPool, RunsEverythingWithAtMostItsSizeAtOnce) {
    for (std::size_t size : {1u, 3u}) {
        SCOPED_TRACE(size);
        std::mutex mu;
        std::condition_variable cv;
        int running = 0, most = 0, done = 0;
        bool open = false;
        {
            lorv::ui::ThreadPool pool(size, "test-pool");
            for (int i = 0; i < 10; ++i)
                pool.post([&] {
                    std::unique_lock lock(mu);
                    most = std::max(most, ++running);
                    cv.notify_all();
                    cv.wait(lock, [&] { return open; });
                    --running;
                    ++done;
                    cv.notify_all();
                });
            {
                std::unique_lock lock(mu);
                // As many as the pool has room for start before any ends.
                ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return running == int(size); }));
                open = true;
                cv.notify_all();
                ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return done == 10; }));
            }
        }
        EXPECT_EQ(most, int(size));
    }
}

}  // namespace
