// The one sleep keeps its whole duration through handled signals.

#include "lorv_core/base/sleep.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

std::atomic<int> g_caught{0};
void on_signal(int) { g_caught.fetch_add(1); }

}  // namespace

TEST(Sleep, HandledSignalsDoNotCutThePauseShort) {
    // Without SA_RESTART, so an interrupted nanosleep would return early.
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, &before), 0);
    g_caught = 0;

    pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread poker([&] {
        // Interrupts the sleep again and again while it lasts.
        while (!done) {
            std::this_thread::sleep_for(20ms);
            if (!done) pthread_kill(sleeper, SIGUSR2);
        }
    });
    auto t0 = std::chrono::steady_clock::now();
    lorv_core::base::sleep_for(300ms);
    auto slept = std::chrono::steady_clock::now() - t0;
    done = true;
    poker.join();
    sigaction(SIGUSR2, &before, nullptr);

    EXPECT_GE(slept, 300ms);
    if (g_caught.load() == 0) GTEST_SKIP() << "the machine was too busy to interrupt the pause";
}

TEST(Sleep, NothingToSleepReturnsAtOnce) {
    lorv_core::base::sleep_for(0ms);
    lorv_core::base::sleep_for(-5s);  // would block for ever if taken as unsigned
    SUCCEED();
}
