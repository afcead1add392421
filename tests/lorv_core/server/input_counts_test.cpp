// A pane's count of each writer's input: what a writer's next link is told.

#include "lorv_core/server/input_counts.hpp"

#include <gtest/gtest.h>

namespace {

using lorv_core::server::pane::InputCounts;

TEST(InputCounts, AKnownWriterIsToldWhatItGaveAndAnUnknownOneNothing) {
    InputCounts counts;
    EXPECT_EQ(counts.taken(7), std::nullopt);
    // Bytes of a writer that never named itself are not counted.
    counts.add(7, 3);
    EXPECT_EQ(counts.taken(7), std::nullopt);
    counts.start(7);
    counts.add(7, 3);
    counts.add(7, 4);
    EXPECT_EQ(counts.taken(7), 7u);
    // Naming itself again on a new link keeps its count.
    counts.start(7);
    EXPECT_EQ(counts.taken(7), 7u);
    EXPECT_EQ(counts.taken(8), std::nullopt);
}

TEST(InputCounts, TheWriterUnusedLongestMakesRoomAndStaysUnknown) {
    InputCounts counts;
    for (std::uint64_t w = 1; w <= InputCounts::kWriters; ++w) counts.start(w);
    // Writer 1 typed since: writer 2 is the one unused longest.
    counts.add(1, 5);
    counts.start(100);
    EXPECT_EQ(counts.taken(1), 5u);
    EXPECT_EQ(counts.taken(2), std::nullopt);
    EXPECT_EQ(counts.taken(100), 0u);
    // A forgotten writer's later bytes never start a count mid-way.
    counts.add(2, 9);
    EXPECT_EQ(counts.taken(2), std::nullopt);
}

}  // namespace
