/*
 * Checks truncation, wrapping and line break positions on text that is really shaped, with most
 * budgets taken from the measured width of an "M" so that they follow the font. A truncated text
 * is taken apart around its ellipsis and both ends are compared with the source, while wrapped
 * lines are cut out of the source and compared whole. Positions are byte offsets into UTF-8 text,
 * not character counts.
 */
#include <gtest/gtest.h>

#include "lorv_text/graphemes.hpp"
#include "lorv_text/layout.hpp"
#include "text_fixture.hpp"

namespace {

using namespace lorv::text;
using lorv_text_testing::font;
using lorv_text_testing::terminal_font;
using lorv_text_testing::text_system;

constexpr float kSize = 14;

struct TruncateCase {
    const char* name;
    std::string text;
    Truncate where;
    int cells;  // the budget, in widths of "M"
};

class Truncation : public ::testing::TestWithParam<TruncateCase> {};

// The result is whole clusters of the text around one ellipsis, fits the
// budget, and one more cluster would not have fitted.
TEST_P(Truncation, KeepsWholeGraphemeClusters) {
    const auto& c = GetParam();
    auto& ts = text_system();
    const auto f = font("DejaVu Sans");
    const float budget = ts.measure("M", f, kSize) * static_cast<float>(c.cells);
    const std::string out = ts.truncate(c.text, f, kSize, budget, c.where);
    // Each case must overflow its budget, otherwise there would be no ellipsis to look for.
    ASSERT_NE(out, c.text);
    EXPECT_LE(ts.measure(out, f, kSize), budget);
    const auto pos = out.find(kEllipsis);
    ASSERT_NE(pos, std::string::npos);
    const std::string head = out.substr(0, pos), tail = out.substr(pos + kEllipsis.size());
    ASSERT_EQ(c.text.compare(0, head.size(), head), 0);
    // Keeps the subtraction below from wrapping round, as compare throws when its start lies past
    // the end of the text.
    ASSERT_GE(c.text.size(), tail.size());
    ASSERT_EQ(c.text.compare(c.text.size() - tail.size(), tail.size(), tail), 0);
    const auto b = grapheme_boundaries(c.text);
    EXPECT_TRUE(std::binary_search(b.begin(), b.end(), head.size())) << "head cuts a cluster";
    EXPECT_TRUE(std::binary_search(b.begin(), b.end(), c.text.size() - tail.size())) << "tail cuts a cluster";
    const auto head_clusters = grapheme_clusters(head).size(), tail_clusters = grapheme_clusters(tail).size();
    if (c.where == Truncate::End) {
        EXPECT_TRUE(tail.empty());
        // b[0] is 0, so b[n] is the end of cluster n. After a head of 3 clusters this takes the
        // text up to b[4], one cluster more than was kept.
        const auto next = c.text.substr(0, b[head_clusters + 1]) + std::string(kEllipsis);
        EXPECT_GT(ts.measure(next, f, kSize), budget);
    } else {
        // The middle cut keeps both ends balanced and gives an odd cluster to the head: 7 kept
        // clusters are split 4 and 3.
        EXPECT_TRUE(head_clusters == tail_clusters || head_clusters == tail_clusters + 1);
        EXPECT_GT(tail_clusters, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layout, Truncation,
    ::testing::Values(
        TruncateCase{"end_ascii", "~/projects/lorv/src/lorv_text/shaper.cpp", Truncate::End, 12},
        TruncateCase{"middle_ascii", "user@a-very-long-host-name.example.org", Truncate::Middle, 12},
        TruncateCase{"end_combining", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
                     Truncate::End, 4},
        TruncateCase{"middle_combining", "a\u0323\u0307b\u0323\u0307c\u0323\u0307d\u0323\u0307e\u0323\u0307f"
                                         "\u0323\u0307g\u0323\u0307h\u0323\u0307",
                     Truncate::Middle, 4},
        TruncateCase{"end_family_emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467 family \U0001F468\u200D"
                                         "\U0001F469\u200D\U0001F467 emoji",
                     Truncate::End, 5},
        TruncateCase{"middle_flags", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5\U0001F1EE"
                                     "\U0001F1F9\U0001F1EC\U0001F1E7\U0001F1FA\U0001F1F8",
                     Truncate::Middle, 5},
        TruncateCase{"end_cjk", "\u4e2d\u6587\u6587\u672c\u65e5\u672c\u8a9e\u306e\u6587\u7ae0", Truncate::End, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, TruncateKeepsFittingTextAndFallsBackToTheBareEllipsis) {
    auto& ts = text_system();
    const auto f = font("DejaVu Sans");
    EXPECT_EQ(ts.truncate("short", f, kSize, 1000), "short");
    // Empty text fits even a budget of 0 and gets no ellipsis. Text that does not fit gives at
    // least the ellipsis, even when that is wider than the budget, so a caller cannot count on the
    // result fitting.
    EXPECT_EQ(ts.truncate("", f, kSize, 0), "");
    EXPECT_EQ(ts.truncate("wide text", f, kSize, 1), kEllipsis);
    EXPECT_EQ(ts.truncate("wide text", f, kSize, 1, Truncate::Middle), kEllipsis);
    EXPECT_EQ(ts.truncate("x", f, kSize, 0.5f), kEllipsis);
}

std::vector<std::string> lines_of(const WrappedText& w, std::string_view text) {
    std::vector<std::string> out;
    // end is exclusive, and the range includes trailing spaces and the line feed, although these
    // are left out of the shaped line.
    for (const auto& l : w.lines) out.emplace_back(text.substr(l.start, l.end - l.start));
    return out;
}

TEST(Layout, WrapsAtSpacesLineFeedsAndInsideOverlongWords) {
    auto& ts = text_system();
    const auto f = terminal_font();
    const float cell = ts.measure("M", f, kSize);
    const std::string text = "the quick brown fox\njumps over\n\nsupercalifragilistic dog";
    // The extra 0.01 keeps rounding from pushing a line of exactly ten cells, such as
    // "supercalif", over the limit.
    const auto w = ts.wrap(text, f, kSize, 10 * cell + 0.01f);
    EXPECT_EQ(lines_of(w, text), (std::vector<std::string>{"the quick ", "brown fox\n", "jumps over\n", "\n",
                                                           "supercalif", "ragilistic ", "dog"}));
    // Trailing spaces and line feeds are not shaped.
    EXPECT_EQ(w.lines[0].shaped->len, 9u);
    for (const auto& l : w.lines) EXPECT_LE(l.shaped->width, 10 * cell + 0.01f);
    // The width is that of the widest shaped line. "the quick " counts as 9 cells without its
    // space, while "jumps over" fills all 10.
    EXPECT_FLOAT_EQ(w.width, 10 * cell);
    EXPECT_GT(w.line_height, kSize);
    // The empty line between the two line feeds counts in the height like the other six.
    EXPECT_FLOAT_EQ(w.height(), 7 * w.line_height);
}

TEST(Layout, WrapNeverLeavesALineEmptyOfClusters) {
    auto& ts = text_system();
    const std::string text = "\u4e2d\u6587\U0001F600";
    // A line takes one cluster even when it is too wide; otherwise wrapping could not move on
    // through the text.
    const auto w = ts.wrap(text, terminal_font(), kSize, 1);  // narrower than any cluster
    EXPECT_EQ(lines_of(w, text), (std::vector<std::string>{"\u4e2d", "\u6587", "\U0001F600"}));
    // Empty text still yields one line.
    EXPECT_EQ(ts.wrap("", terminal_font(), kSize, 100).lines.size(), 1u);
}

TEST(Layout, CjkBreaksBetweenCharacters) {
    const std::string text = "\u4e2d\u6587\u6587\u672c";
    // An offset is where the next line may start, and the end of the text is listed too. These
    // characters take 3 bytes each; in "ab cd" the break at 3 leaves the space on the line before.
    EXPECT_EQ(line_break_opportunities(text), (std::vector<std::size_t>{3, 6, 9, 12}));
    EXPECT_EQ(line_break_opportunities("ab cd"), (std::vector<std::size_t>{3, 5}));
}

}  // namespace
