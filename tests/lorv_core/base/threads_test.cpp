/*
 * Checks that a spawned thread keeps its full logical name and that a sized one gets the stack it
 * asked for.
 */
#include "lorv_core/base/threads.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

namespace threads = lorv_core::base::threads;

TEST(Threads, LogicalNameIsKeptKernelNameIsCut) {
    std::string logical;
    char kernel[64] = {};
    auto t = threads::spawn_named("lorv-daemon-pane-reader", [&] {
        logical = threads::current_name();
        pthread_getname_np(pthread_self(), kernel, sizeof kernel);
    });
    // The lambda writes to locals of the test, so they may be read only after the join.
    t.join();
    EXPECT_EQ(logical, "lorv-daemon-pane-reader");
    // Linux keeps 15 characters and a terminating null, which cuts the name after "pan".
    EXPECT_STREQ(kernel, "lorv-daemon-pan");
}

TEST(Threads, SizedThreadRunsNamedOnAStackOfItsSize) {
    std::string logical;
    std::size_t stack = 0;
    auto t = threads::SizedThread::start("lorv-daemon-pane-reader", 256 * 1024, [&] {
        logical = threads::current_name();
        pthread_attr_t attr;
        // A failure here leaves only the lambda; `stack` then stays 0 and fails the lower bound
        // below.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    });
    ASSERT_TRUE(t.joinable());
    t.join();
    EXPECT_FALSE(t.joinable());
    EXPECT_EQ(logical, "lorv-daemon-pane-reader");
    EXPECT_GE(stack, 256u * 1024);
    EXPECT_LT(stack, 1024u * 1024);  // not the default of megabytes
}
