// The meters behind LORV_FPS and LORV_PERF: the one-line report of each
// window of at least a second, and the switch that turns the frame meter on.

#include <gtest/gtest.h>

#include "lorv_app/diagnostics/fps.hpp"
#include "lorv_app/diagnostics/rate_meter.hpp"

namespace {

TEST(RateMeter, OneLinePerWindowOfAtLeastASecond) {
    using namespace std::chrono;
    auto start = steady_clock::time_point{} + hours(1);
    lorv_app::diagnostics::Meter meter(start);
    auto frame = milliseconds(2);
    for (int i = 1; i <= 59; ++i)
        EXPECT_FALSE(meter.record(start + milliseconds(990 * i / 59), frame, lorv_app::diagnostics::kFrameRate)) << i;
    auto line = meter.record(start + milliseconds(1010), milliseconds(4), lorv_app::diagnostics::kFrameRate);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "[fps] 59.4 fps over 1.01s (60 frames) | paint avg 2.03ms max 4.00ms");
    // A new window starts with the event that closed the last one.
    EXPECT_FALSE(meter.record(start + milliseconds(2000), frame, lorv_app::diagnostics::kCallRate));
    auto named = meter.record(start + milliseconds(2010), frame, lorv_app::diagnostics::kCallRate, "render");
    ASSERT_TRUE(named);
    EXPECT_EQ(*named, "[perf] render: 2.0 calls/s over 1.00s (2 calls) | build avg 2.00ms max 2.00ms");
    // A clock that runs backwards closes nothing.
    EXPECT_FALSE(meter.record(start, frame, lorv_app::diagnostics::kCallRate));
}

TEST(FrameRateMeter, OnForAnyValueButEmptyAndZero) {
    EXPECT_FALSE(lorv_app::diagnostics::fps_enabled_by(nullptr));
    EXPECT_FALSE(lorv_app::diagnostics::fps_enabled_by(""));
    EXPECT_FALSE(lorv_app::diagnostics::fps_enabled_by("0"));
    EXPECT_FALSE(lorv_app::diagnostics::fps_enabled_by("\xff"));
    EXPECT_TRUE(lorv_app::diagnostics::fps_enabled_by("1"));
    EXPECT_TRUE(lorv_app::diagnostics::fps_enabled_by("00"));
    EXPECT_TRUE(lorv_app::diagnostics::fps_enabled_by("false"));
    EXPECT_FALSE(lorv_app::diagnostics::frame_end(std::nullopt)) << "off: no clock readings, no report";
}

}  // namespace
