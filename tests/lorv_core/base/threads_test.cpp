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
    t.join();
    EXPECT_EQ(logical, "lorv-daemon-pane-reader");
    EXPECT_STREQ(kernel, "lorv-daemon-pan");
}
