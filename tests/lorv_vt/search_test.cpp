/*
 * Checks RegexSearch against terminals filled by feeding them text. next_right() is tested against
 * written positions, and it wraps to the oldest line when nothing lies ahead. all() is mostly
 * tested against by_stepping(), which repeats next_right() from the oldest cell, so the first
 * table underpins the second. Cases where stepping gives no usable answer, such as adjacent wide
 * characters, limits and empty matches, have their own tests.
 */
#include "lorv_vt/search.hpp"

#include <gtest/gtest.h>

#include "lorv_vt/vt_fixture.hpp"

namespace {

using namespace lorv_vt;
using lorv_vt_testing::Vt;

// Points are {line, column} and a Match includes both ends: "foo" at the start of the screen is
// {0, 0} to {0, 2}. A nullopt means that no match is expected anywhere.
struct SearchCase {
    const char* name;
    int cols;
    std::string input;
    std::string pattern;
    Point origin;
    std::optional<Match> expected;
};

class SearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, NextRight) {
    const auto& c = GetParam();
    Vt vt(4, c.cols);
    vt.feed(c.input);
    auto re = RegexSearch::compile(c.pattern);
    // Must stop the test here, since re is dereferenced on the next line.
    ASSERT_TRUE(re.has_value()) << re.error();
    EXPECT_EQ(re->next_right(vt.term, c.origin), c.expected);
}

// A soft wrap does not break a match: in 5 columns "abcdefgh" puts "d" at {0, 3} and "f" at {1,
// 0}. A hard line end does break it. A wide character fills two cells, so its match ends on the
// second one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTable,
    ::testing::Values(
        SearchCase{"first", 20, "foo bar foo", "foo", {0, 0}, Match{{0, 0}, {0, 2}}},
        SearchCase{"after_origin", 20, "foo bar foo", "foo", {0, 1}, Match{{0, 8}, {0, 10}}},
        SearchCase{"wraps_to_top", 20, "foo bar foo", "foo", {0, 9}, Match{{0, 0}, {0, 2}}},
        SearchCase{"next_line", 20, "foo\r\nbar foo", "foo", {0, 1}, Match{{1, 4}, {1, 6}}},
        SearchCase{"none", 20, "abc", "xyz", {0, 0}, std::nullopt},
        SearchCase{"smart_case_lower_matches_upper", 20, "FOO foo", "foo", {0, 0}, Match{{0, 0}, {0, 2}}},
        SearchCase{"smart_case_upper_is_exact", 20, "foo Foo", "Foo", {0, 0}, Match{{0, 4}, {0, 6}}},
        SearchCase{"inline_case_flag", 20, "FOO foo", "(?-i)foo", {0, 0}, Match{{0, 4}, {0, 6}}},
        SearchCase{"across_soft_wrap", 5, "abcdefgh", "def", {0, 0}, Match{{0, 3}, {1, 0}}},
        SearchCase{"not_across_hard_line", 10, "abc\r\ndef", "cd", {0, 0}, std::nullopt},
        SearchCase{"regex", 20, "a1 b22 c333", "[a-z]\\d{2,}", {0, 0}, Match{{0, 3}, {0, 5}}},
        SearchCase{"wide_end_covers_spacer", 20, "x\xe4\xb8\xad", "\xe4\xb8\xad", {0, 0}, Match{{0, 1}, {0, 2}}},
        SearchCase{"origin_on_wide_skips_it", 20, "\xe4\xb8\xad \xe4\xb8\xad", "\xe4\xb8\xad", {0, 0}, Match{{0, 3}, {0, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Search, FindsInHistory) {
    Vt vt(2, 10);
    vt.feed("needle\r\n1\r\n2\r\n3");
    // Four lines on a two-row screen push two into history, which puts "needle" on line -2.
    ASSERT_EQ(vt.term.history_size(), 2);
    auto re = RegexSearch::compile("needle");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->next_right(vt.term, {-2, 0}), (Match{{-2, 0}, {-2, 5}}));
    EXPECT_EQ(re->next_right(vt.term, {0, 0}), (Match{{-2, 0}, {-2, 5}}));  // wrapped
}

TEST(Search, InvalidPatternIsAnError) {
    auto re = RegexSearch::compile("(abc");
    ASSERT_FALSE(re.has_value());
    EXPECT_FALSE(re.error().empty());
}

// What stepping with next_right from the oldest cell gives: the reference
// that all() must agree with wherever stepping does not skip a wide
// character right after a match.
std::vector<Match> by_stepping(const RegexSearch& re, const Terminal& term, size_t limit) {
    std::vector<Match> out;
    // History lines are numbered below zero, so this is the oldest cell.
    Point origin{-term.history_size(), 0};
    while (out.size() < limit) {
        auto m = re.next_right(term, origin);
        // next_right() wraps round instead of reporting the end, so a match that does not start
        // after the previous one means the sweep is complete.
        if (!m || (!out.empty() && !(out.back().start < m->start))) break;
        out.push_back(*m);
        // The end is inclusive, so the next origin is one cell on, or the start of the next line:
        // with 10 columns, an end at {0, 9} leads to {1, 0}.
        Point after = m->end.col + 1 < term.columns() ? Point{m->end.line, m->end.col + 1} : Point{m->end.line + 1, 0};
        if (!(m->end < after) || after.line >= term.screen_lines()) break;
        origin = after;
    }
    return out;
}

// Holds no expected matches, because by_stepping() supplies them.
struct AllCase {
    const char* name;
    int cols;
    std::string input;
    std::string pattern;
};

class SearchAllTable : public ::testing::TestWithParam<AllCase> {};

TEST_P(SearchAllTable, AgreesWithStepping) {
    const auto& c = GetParam();
    // With three rows, inputs of four or more rows reach into history, so matches there and on the
    // screen are both covered.
    Vt vt(3, c.cols);
    vt.feed(c.input);
    auto re = RegexSearch::compile(c.pattern);
    ASSERT_TRUE(re.has_value()) << re.error();
    auto all = re->all(vt.term, 1000);
    // Without this, two empty lists would agree and the case would prove nothing.
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(all, by_stepping(*re, vt.term, 1000));
}

// The long s (U+017F) and the Kelvin sign (U+212A) fold to "s" and "k" but take two and three
// bytes in UTF-8, so a caseless literal search cannot assume that matching text has the pattern's
// byte length. Their literals are split because the "e" that follows would be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchAllTable,
    ::testing::Values(
        AllCase{"history_and_screen", 12, "foo 1\r\nbar foo\r\nx\r\nfoo\r\nfoofoo", "foo"},
        AllCase{"across_soft_wraps_in_history", 5, "abcdefghij\r\n1\r\n2\r\n3\r\nzzdefzz", "def"},
        AllCase{"line_anchors", 10, "ab ab\r\nab\r\nxab\r\n1\r\n2", "^ab|ab$"},
        AllCase{"word_boundary_at_line_ends", 10, "cat\r\ncatalog\r\n1\r\n2\r\nxcat", "\\bcat\\b"},
        AllCase{"trailing_spaces_dropped", 10, "ab   \r\nab\r\n1\r\n2", "ab$"},
        AllCase{"spaces_kept_in_wrapped_rows", 4, "ab  cd\r\n1\r\n2\r\n3", "ab  cd"},
        AllCase{"combining_marks", 10, "e\xcc\x81t\xc3\xa9\r\n1\r\n2\r\n3\r\ne\xcc\x81", "e\xcc\x81"},
        AllCase{"wide_characters_in_history", 10, "\xe4\xb8\xad x \xe4\xb8\xad\r\n1\r\n2\r\n3", "x \xe4\xb8\xad"},
        AllCase{"latin1_in_history", 10, "caf\xc3\xa9 caf\xc3\xa9\r\n1\r\n2\r\n3", "caf\xc3\xa9"},
        AllCase{"smart_case", 10, "FOO foo\r\n1\r\n2\r\n3\r\nFoo", "foo"},
        AllCase{"whole_text_anchors_per_line", 10, "ab\r\nab\r\n1\r\n2\r\nab", "\\Aab\\z"},
        AllCase{"multi_line_off", 10, "ab\r\nab\r\n1\r\n2\r\nab", "(?-m)^ab$"},
        AllCase{"class_that_holds_a_line_feed", 10, "a b\r\na\r\nb\r\n1\r\n2", "a\\sb"},
        AllCase{"literal_folds_long_s", 20, "\xc5\xbf"
                                            "egfault\r\n1\r\n2\r\nSEGFAULT",
                "segfault"},
        AllCase{"literal_folds_kelvin", 20, "\xe2\x84\xaa"
                                            "ernel\r\n1\r\n2\r\nkernel",
                "kernel"},
        AllCase{"literal_with_case", 20, "Foo foo FOO\r\n1\r\n2\r\nFoo", "Foo"},
        AllCase{"literal_forced_case", 20, "foo FOO\r\n1\r\n2\r\nfoo", "(?-i)foo"},
        AllCase{"escaped_literal", 20, "a.b axb\r\n1\r\n2\r\na.b", "a\\.b"},
        AllCase{"literal_across_soft_wrap", 5, "abcdefghij\r\n1\r\n2\r\n3", "efg"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchAll, StopsAtTheLimit) {
    Vt vt(3, 20);
    // Three matches a line over 50 lines make 150, well past the limit of 100.
    for (int i = 0; i < 50; ++i) vt.feed("x x x\r\n");
    auto re = RegexSearch::compile("x");
    ASSERT_TRUE(re);
    auto all = re->all(vt.term, 100);
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(all.front().start, (Point{-vt.term.history_size(), 0}));
    EXPECT_EQ(all.back().start.col, 0);  // 33 full lines, then the first of the 34th
}

// The expected list is written out because by_stepping() would miss the second match: its origin
// would be {0, 2}, on a wide character, which next_right() skips.
TEST(SearchAll, AWideCharacterRightAfterAMatchIsFound) {
    Vt vt(2, 10);
    vt.feed("\xe4\xb8\xad\xe4\xb8\xad");
    auto re = RegexSearch::compile("\xe4\xb8\xad");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->all(vt.term, 10), (std::vector<Match>{{{0, 0}, {0, 1}}, {{0, 2}, {0, 3}}}));
}

// "x*" matches the empty string in "ab", but a Match with inclusive ends cannot describe zero
// cells.
TEST(SearchAll, EmptyMatchesSelectNothing) {
    Vt vt(2, 10);
    vt.feed("ab");
    auto re = RegexSearch::compile("x*");
    ASSERT_TRUE(re);
    EXPECT_TRUE(re->all(vt.term, 10).empty());
}

TEST(SearchAll, ManyBatchesOfHistory) {
    lorv_vt::Config cfg;
    // Larger than the 30000 lines fed below, so the earliest needles are not pushed out of
    // history.
    cfg.scrollback = 40000;
    Vt vt(4, 80, cfg);
    std::string chunk;
    // Needles fall at i = 7, 1007 and so on up to 29007, which makes 30. Each line fits in 80
    // columns, so the distance in rows equals the distance in i.
    for (int i = 0; i < 30000; ++i) chunk += (i % 1000 == 7 ? "needle " : "hay hay hay ") + std::to_string(i) + "\r\n";
    vt.feed(chunk);
    auto re = RegexSearch::compile("needle \\d+");
    ASSERT_TRUE(re);
    auto all = re->all(vt.term, 1000);
    ASSERT_EQ(all.size(), 30u);
    for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].start.line - all[i - 1].start.line, 1000);
    // The first match is the oldest, and "\d+" has taken the whole number without running into the
    // next line.
    EXPECT_EQ(vt.term.bounds_to_string(all[0].start, all[0].end), "needle 7");
}

}  // namespace
