// Call-rate profiling: one meter per label for the life of the process.

#include "lorv_app/diagnostics/perf.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
namespace perf = lorv_app::diagnostics;

TEST(Perf, EachLabelHasItsOwnMeterAndSummarisesOncePerSecond) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(perf::record_at("perf-test-rows", start, 2ms));
    EXPECT_FALSE(perf::record_at("perf-test-header", start + 500ms, 4ms));
    EXPECT_FALSE(perf::record_at("perf-test-rows", start + 600ms, 4ms));
    auto rows = perf::record_at("perf-test-rows", start + 1s, 3ms);
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, "[perf] perf-test-rows: 3.0 calls/s over 1.00s (3 calls) | build avg 3.00ms max 4.00ms");
    // The other label's window started with its own first call.
    EXPECT_FALSE(perf::record_at("perf-test-header", start + 1s, 1ms));
    auto header = perf::record_at("perf-test-header", start + 1500ms, 1ms);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->starts_with("[perf] perf-test-header: 3.0 calls/s over 1.00s (3 calls)")) << *header;
    // A new window starts after each summary.
    EXPECT_FALSE(perf::record_at("perf-test-rows", start + 1200ms, 1ms));
}

}  // namespace
