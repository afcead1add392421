// When a pane nobody looks at is read: a table of programs' paces.

#include "lorv_core/server/unseen_pace.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using lorv_core::server::pane::UnseenPace;
using namespace std::chrono_literals;

namespace {

using Clock = UnseenPace::Clock;

// A program's output as the reader meets it: every `every`, `bytes` wait.
// Each read starts once the pace lets it, takes what waits, and the reader
// then wakes again at once (the program goes on writing).
struct Run {
    int reads = 0;
    int rested = 0;
    bool fast_at_end = false;
};

Run pour(UnseenPace& pace, Clock::time_point& t, std::chrono::microseconds every, std::size_t bytes,
         std::chrono::milliseconds lasting) {
    Run run;
    const auto end = t + lasting;
    auto last = t;
    while (t < end) {
        if (auto until = pace.rest_until(t)) {
            ++run.rested;
            EXPECT_GT(*until, t);
            t = *until;
        }
        const auto waited = std::max<std::int64_t>(1, (t - last) / every);
        pace.read(std::size_t(waited) * bytes, t);
        ++run.reads;
        last = t;
        t += every;
    }
    run.fast_at_end = pace.fast();
    return run;
}

}  // namespace

TEST(UnseenPace, AQuietProgramIsReadAtOnceAndAPouringOneOneRestApart) {
    UnseenPace pace;
    const auto t0 = Clock::time_point{} + 1h;
    EXPECT_FALSE(pace.rest_until(t0));  // never read: at once
    pace.read(5, t0);
    // More within the rest waits for its end; after it, read at once.
    EXPECT_EQ(pace.rest_until(t0 + 300us), t0 + UnseenPace::kRest);
    EXPECT_FALSE(pace.rest_until(t0 + UnseenPace::kRest));
    EXPECT_FALSE(pace.rest_until(t0 + 2s));
}

TEST(UnseenPace, OnlyAProgramFasterThanTheRestsLetThroughIsReadAsItComes) {
    struct Case {
        std::string name;
        std::chrono::microseconds every;
        std::size_t bytes;
        bool fast;
    };
    // `yes` gives the reader a few bytes every few microseconds, some MB/s;
    // `cat` of a file far more than a terminal holds in a rest.
    const std::vector<Case> cases = {
        {"yes, 3 MB/s", 20us, 60, false},
        {"a build's log, 200 kB/s", 500us, 100, false},
        {"just below the pace, 9 MB/s", 100us, 900, false},
        {"cat, 40 MB/s", 100us, 4000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnseenPace pace;
        auto t = Clock::time_point{} + 1h;
        const auto run = pour(pace, t, c.every, c.bytes, 400ms);
        EXPECT_EQ(run.fast_at_end, c.fast);
        if (c.fast) {
            // Rested only until the first span said how fast it writes.
            EXPECT_LE(run.rested, 60);
        } else if (c.every < UnseenPace::kRest) {
            // One read a rest at most.
            EXPECT_LE(run.reads, 401);
            EXPECT_GE(run.rested, run.reads - 2);
        }
    }
}

TEST(UnseenPace, AFastProgramThatSlowsDownRestsAgainAndOneThatPausesStartsOver) {
    UnseenPace pace;
    auto t = Clock::time_point{} + 1h;
    ASSERT_TRUE(pour(pace, t, 100us, 4000, 100ms).fast_at_end);
    // Slowed to a trickle: after the fast span it rests again.
    auto slow = pour(pace, t, 20us, 20, 600ms);
    EXPECT_FALSE(slow.fast_at_end);
    EXPECT_GT(slow.rested, 200);
    // A pause of seconds: the next output is read at once, and a quiet
    // span is not taken for a fast one.
    t += 5s;
    EXPECT_FALSE(pace.rest_until(t));
    pace.read(20000, t);
    EXPECT_FALSE(pace.fast());
}
