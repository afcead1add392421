#pragma once
// The one sleep: the whole duration, whatever signals arrive meanwhile.
// std::this_thread::sleep_for is nanosleep resumed with the time left after
// each interruption, so a handled signal (SIGWINCH, SIGCHLD) never cuts a
// pause short; nothing here hand-rolls that loop again.

#include <chrono>
#include <thread>

namespace lorv_core::base {

// Returns at once for a duration at or below zero.
template <class Rep, class Period>
void sleep_for(std::chrono::duration<Rep, Period> d) {
    if (d <= d.zero()) return;
    std::this_thread::sleep_for(d);
}

}  // namespace lorv_core::base
