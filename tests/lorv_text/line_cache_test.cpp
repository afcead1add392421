/*
 * Checks the cache of shaped lines through its hit, miss and entry counters and through the
 * identity of the lines handed out. Each test makes a TextSystem of its own, so the counts hold
 * nothing from other tests. Comparing line addresses works because the tests keep the earlier
 * lines alive: an address still in use cannot be given to a new line.
 */
#include <gtest/gtest.h>

#include "text_fixture.hpp"

namespace {

using namespace lorv::text;
using lorv_text_testing::font;
using lorv_text_testing::terminal_font;

TEST(LineCache, MeasuringTheSameRunTwiceHitsTheCache) {
    TextSystem ts;
    const auto before = ts.line_cache_stats();
    const float a = ts.measure("a thirty character tab label..", font("DejaVu Sans"), 13);
    const auto mid = ts.line_cache_stats();
    const float b = ts.measure("a thirty character tab label..", font("DejaVu Sans"), 13);
    const auto after = ts.line_cache_stats();
    EXPECT_EQ(a, b);
    // measure goes through the same cache as shape, so the first call costs one miss and the
    // second gives one hit.
    EXPECT_EQ(mid.misses, before.misses + 1);
    EXPECT_EQ(after.misses, mid.misses);
    EXPECT_EQ(after.hits, mid.hits + 1);
}

TEST(LineCache, KeyHoldsTextFontSizeFeaturesAndAdvance) {
    TextSystem ts;
    const auto base = ts.shape("label", font("DejaVu Sans"), 13);
    auto bold = font("DejaVu Sans", kWeightBold);
    auto featured = font("DejaVu Sans");
    featured.features = {FontFeature("liga", 0)};
    // Each entry differs from base in one part of the key: text, weight, size, features, forced
    // advance.
    const std::vector<ShapedLinePtr> others{
        ts.shape("label!", font("DejaVu Sans"), 13), ts.shape("label", bold, 13),
        ts.shape("label", font("DejaVu Sans"), 14), ts.shape("label", featured, 13),
        ts.shape("label", font("DejaVu Sans"), 13, 8.0f)};
    for (const auto& o : others) EXPECT_NE(o.get(), base.get());
    EXPECT_EQ(ts.line_cache_stats().hits, 0u);
    EXPECT_EQ(ts.shape("label", font("DejaVu Sans"), 13).get(), base.get());
}

TEST(LineCache, BoundedAndEvictsTheLeastRecentlyUsed) {
    TextSystem ts;
    ts.set_line_cache_capacity(2);
    const auto a = ts.shape("a", terminal_font(), 13);
    const auto b = ts.shape("b", terminal_font(), 13);
    EXPECT_EQ(ts.shape("a", terminal_font(), 13).get(), a.get());  // a is now the newest
    ts.shape("c", terminal_font(), 13);                            // evicts b
    const auto stats = ts.line_cache_stats();
    EXPECT_EQ(stats.entries, 2u);
    EXPECT_EQ(stats.capacity, 2u);
    EXPECT_EQ(ts.shape("a", terminal_font(), 13).get(), a.get());
    // Shaping b again misses and, with room for two, pushes out c, since a was used just before.
    EXPECT_NE(ts.shape("b", terminal_font(), 13).get(), b.get());
    // A handed-out line outlives its eviction.
    EXPECT_EQ(b->glyph_count(), 1u);
}

}  // namespace
