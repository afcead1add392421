// The buffers frames are painted into: a burst of whole repaints shares one
// mapping, which goes back to the system once the window rests.

#include "lorv_qt/frame_buffers.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using Clock = FrameBuffers::Clock;

constexpr std::size_t kWhole = 804 * 460 * 4;  // a whole repaint of an 80x24 window

TEST(FrameBuffers, ABurstOfWholeRepaintsSharesOneMappingUntilTheWindowRests) {
    FrameBuffers buffers;
    const auto t = Clock::now();
    unsigned char* first = buffers.take(kWhole, t);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5a, kWhole);
    EXPECT_EQ(buffers.mapped(), kWhole);
    // The frames of a burst, a smaller one among them, paint into it again.
    EXPECT_EQ(buffers.take(kWhole, t + 10ms), first);
    EXPECT_EQ(buffers.take(kWhole / 2, t + 20ms), first);
    EXPECT_EQ(buffers.mapped(), kWhole);
    // Not at rest yet: asked again when the last frame is a rest's length old.
    EXPECT_EQ(buffers.rest_if_due(t + 100ms), FrameBuffers::kRestAfter - 80ms);
    EXPECT_EQ(buffers.mapped(), kWhole);
    // A frame of a few rows neither uses nor keeps the mapping.
    unsigned char* small = buffers.take(FrameBuffers::kKeptBytes, t + 200ms);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small, first);
    EXPECT_EQ(buffers.rest_if_due(t + 20ms + FrameBuffers::kRestAfter), std::nullopt);
    EXPECT_EQ(buffers.mapped(), 0u);
    // Nothing is left to wait for, and the next burst maps afresh.
    EXPECT_EQ(buffers.rest_if_due(t + 1s), std::nullopt);
    unsigned char* next = buffers.take(kWhole, t + 2s);
    ASSERT_NE(next, nullptr);
    std::memset(next, 0x33, kWhole);
    EXPECT_EQ(buffers.mapped(), kWhole);
}

TEST(FrameBuffers, ALargerRepaintMapsAgainAndSmallOnesNeverMap) {
    FrameBuffers buffers;
    const auto t = Clock::now();
    for (std::size_t bytes : {std::size_t(4), std::size_t(64) << 10, FrameBuffers::kKeptBytes}) {
        unsigned char* p = buffers.take(bytes, t);
        ASSERT_NE(p, nullptr);
        std::memset(p, 1, bytes);
        EXPECT_EQ(buffers.mapped(), 0u) << bytes << " bytes";
    }
    EXPECT_EQ(buffers.rest_if_due(t + 1s), std::nullopt);
    ASSERT_NE(buffers.take(kWhole, t), nullptr);
    // The window grew: a mapping as large as the new repaint.
    unsigned char* grown = buffers.take(2 * kWhole, t + 5ms);
    ASSERT_NE(grown, nullptr);
    std::memset(grown, 2, 2 * kWhole);
    EXPECT_EQ(buffers.mapped(), 2 * kWhole);
}

}  // namespace
}  // namespace lorv::qt
