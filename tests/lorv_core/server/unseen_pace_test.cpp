// When a pane nobody looks at is read: a table of programs' paces against a
// terminal that holds 20 KiB between two reads.

#include "lorv_core/server/unseen_pace.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using lorv_core::server::pane::UnseenPace;
using namespace std::chrono_literals;

namespace {

using Clock = UnseenPace::Clock;
constexpr double kHeld = 20 << 10;

struct Run {
    int reads = 0;
    // Reads that found the terminal full: the program had waited.
    int full = 0;
};

// A program writing `rate` bytes a second without a pause, for `lasting`.
// Each read starts once the pace lets it and takes what came since the
// last (at most what the terminal holds); handling it takes 10 µs, after
// which more is there at once.
Run pour(UnseenPace& pace, Clock::time_point& t, double rate, std::chrono::milliseconds lasting) {
    Run run;
    const auto end = t + lasting;
    auto last = t;
    while (t < end) {
        if (auto until = pace.rest_until(t)) {
            EXPECT_GT(*until, t);
            t = *until;
        }
        const double came = std::max(1.0, rate * std::chrono::duration<double>(t - last).count());
        if (came > kHeld) ++run.full;
        pace.read(std::size_t(std::min(came, kHeld)), t);
        ++run.reads;
        last = t;
        t += 10us;
    }
    return run;
}

}  // namespace

TEST(UnseenPace, AQuietProgramIsReadAtOnceAndAPouringOneARestApart) {
    UnseenPace pace;
    const auto t0 = Clock::time_point{} + 1h;
    EXPECT_FALSE(pace.rest_until(t0));  // never read: at once
    pace.read(5, t0);
    // More within the rest waits for its end; after it, read at once.
    EXPECT_EQ(pace.rest_until(t0 + 300us), t0 + UnseenPace::kLongest);
    EXPECT_FALSE(pace.rest_until(t0 + UnseenPace::kLongest));
    EXPECT_FALSE(pace.rest_until(t0 + 2s));
}

TEST(UnseenPace, EachProgramIsReadInBatchesWithoutWaitingOnTheReader) {
    struct Case {
        std::string name;
        double rate;
        // The rest it settles on, at most.
        std::chrono::microseconds rest;
        // Reads that found the terminal full while the rest settled.
        int full;
    };
    const std::vector<Case> cases = {
        {"a build's log, 200 kB/s", 200e3, UnseenPace::kLongest, 0},
        {"yes, 3 MB/s", 3e6, UnseenPace::kLongest, 0},
        {"9 MB/s", 9e6, 500us, 0},
        {"cat, 40 MB/s", 40e6, 250us, 1},
        // Read as it comes, every read a batch.
        {"cat of a file in the page cache, 400 MB/s", 400e6, 0us, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnseenPace pace;
        auto t = Clock::time_point{} + 1h;
        const auto run = pour(pace, t, c.rate, 400ms);
        EXPECT_LE(pace.rest(), c.rest);
        EXPECT_LE(run.full, c.full);
        // Each read takes a rest's worth, or at least a dribble's.
        const double per_read = 400e-3 * c.rate / run.reads;
        EXPECT_GE(per_read, 0.9 * std::min(c.rate * 1e-3, double(UnseenPace::kDribble)));
    }
}

TEST(UnseenPace, AFastProgramThatSlowsDownRestsAgainAndAPauseChangesNothing) {
    UnseenPace pace;
    auto t = Clock::time_point{} + 1h;
    pour(pace, t, 400e6, 50ms);
    ASSERT_EQ(pace.rest(), Clock::duration::zero());
    // Slowed to a trickle: resting again, as long as it may.
    const auto slow = pour(pace, t, 3e6, 100ms);
    EXPECT_EQ(pace.rest(), UnseenPace::kLongest);
    EXPECT_EQ(slow.full, 0);
    // A pause of seconds: the next output is read at once, and one large
    // read after it says nothing of the pace.
    t += 5s;
    EXPECT_FALSE(pace.rest_until(t));
    pace.read(20000, t);
    EXPECT_EQ(pace.rest(), UnseenPace::kLongest);
}
