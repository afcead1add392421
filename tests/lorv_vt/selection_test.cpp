/*
 * Runs text selection through a real terminal: a table test feeds bytes to a small screen, places
 * a selection by two anchors and compares the extracted string. Separate tests cover configured
 * word separators, how a selection moves while output scrolls, and which points a range holds.
 * Points are zero-based line and column pairs, and the side of an anchor decides whether its own
 * cell counts.
 */
#include "lorv_vt/selection.hpp"

#include <gtest/gtest.h>

#include "lorv_vt/vt_fixture.hpp"

namespace {

using namespace lorv_vt;
using lorv_vt_testing::Vt;

struct SelCase {
    const char* name;
    int cols;
    std::string input;
    SelectionType type;
    Anchor from, to;
    std::string text;
};

class SelectionTable : public ::testing::TestWithParam<SelCase> {};

TEST_P(SelectionTable, Text) {
    const auto& c = GetParam();
    Vt vt(4, c.cols);
    vt.feed(c.input);
    // Set after the feed, because output that scrolls moves or drops a selection. The constructor
    // fixes one end and update places the other.
    vt.term.selection = Selection(c.type, c.from.point, c.from.side);
    vt.term.selection->update(c.to.point, c.to.side);
    EXPECT_EQ(vt.term.selection_to_string(), c.text);
}

const Side L = Side::Left;
const Side R = Side::Right;

// In simple_sides the anchors sit on the inner edges of columns 0 and 4, which leaves "ell" from
// columns 1 to 3. In semantic_across_wrap the rows are "xx a", "bcde" and "f yy", and the word
// found from the c runs over both wraps. Column 3 in semantic_wide is the right half of the first
// wide character.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTable,
    ::testing::Values(
        SelCase{"simple", 20, "hello world", SelectionType::Simple, {{0, 0}, L}, {{0, 4}, R}, "hello"},
        SelCase{"simple_reversed", 20, "hello world", SelectionType::Simple, {{0, 4}, R}, {{0, 0}, L}, "hello"},
        SelCase{"simple_sides", 20, "hello world", SelectionType::Simple, {{0, 0}, R}, {{0, 4}, L}, "ell"},
        SelCase{"simple_empty", 20, "hello", SelectionType::Simple, {{0, 2}, L}, {{0, 2}, L}, ""},
        SelCase{"simple_multiline", 20, "ab   \r\ncd", SelectionType::Simple, {{0, 1}, L}, {{1, 0}, R}, "b\nc"},
        SelCase{"simple_across_wrap", 4, "abcdefg", SelectionType::Simple, {{0, 2}, L}, {{1, 1}, R}, "cdef"},
        SelCase{"semantic_word", 20, "foo bar.baz qux", SelectionType::Semantic, {{0, 5}, L}, {{0, 5}, L}, "bar.baz"},
        SelCase{"semantic_separator_alone", 20, "a (b", SelectionType::Semantic, {{0, 2}, L}, {{0, 2}, L}, "("},
        SelCase{"semantic_extends", 20, "one two three", SelectionType::Semantic, {{0, 1}, L}, {{0, 5}, L}, "one two"},
        SelCase{"semantic_across_wrap", 4, "xx abcdef yy", SelectionType::Semantic, {{1, 1}, L}, {{1, 1}, L}, "abcdef"},
        SelCase{"semantic_wide", 10, "a \xe4\xb8\xad\xe6\x96\x87 b", SelectionType::Semantic, {{0, 3}, L}, {{0, 3}, L}, "\xe4\xb8\xad\xe6\x96\x87"},
        SelCase{"lines", 4, "abcdefg\r\nhi", SelectionType::Lines, {{1, 2}, L}, {{1, 2}, L}, "abcdefg"},
        SelCase{"block", 10, "abcd\r\nefgh\r\nijkl", SelectionType::Block, {{0, 1}, L}, {{2, 2}, R}, "bc\nfg\njk"},
        // The whole screen: no blanks at line ends, no empty rows after the text.
        SelCase{"all_trims_empty_rows", 6, "$ ls\r\na  b", SelectionType::Simple, {{0, 0}, L}, {{3, 5}, R}, "$ ls\na  b"},
        SelCase{"all_trims_a_wrapped_rows_blanks", 4, "abcd  ", SelectionType::Simple, {{0, 0}, L}, {{3, 3}, R}, "abcd"},
        SelCase{"block_trims_blanks", 6, "ab\r\nc", SelectionType::Block, {{0, 0}, L}, {{1, 4}, R}, "ab\nc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Selection, CustomSeparators) {
    Config cfg;
    cfg.word_separators = " .";
    Vt vt(2, 20, cfg);
    vt.feed("foo bar.baz");
    vt.term.selection = Selection(SelectionType::Semantic, {0, 5}, Side::Left);
    EXPECT_EQ(vt.term.selection_to_string(), "bar");
}

TEST(Selection, FollowsTextIntoHistoryAndIsDroppedWhenItFallsOut) {
    Config cfg;
    cfg.scrollback = 2;
    Vt vt(2, 10, cfg);
    vt.feed("abc\r\ndef");
    vt.term.selection = Selection(SelectionType::Simple, {1, 0}, Side::Left);
    vt.term.selection->update({1, 2}, Side::Right);
    vt.feed("\r\n");
    EXPECT_EQ(vt.term.selection_to_string(), "def");
    EXPECT_EQ(vt.term.selection->start.point.line, 0);
    // The first line break put "def" on row 0. Two of these three move it through the two rows of
    // history and the third pushes it out.
    vt.feed("\r\n\r\n\r\n");
    EXPECT_FALSE(vt.term.selection.has_value());
}

TEST(Selection, RangeContains) {
    SelectionRange r{{0, 3}, {2, 1}, false};
    EXPECT_FALSE(r.contains({0, 2}));
    EXPECT_TRUE(r.contains({1, 9}));
    EXPECT_FALSE(r.contains({2, 2}));
    // A linear range takes in whole rows between its ends, so column 9 of row 1 was inside; a
    // block holds columns 3 to 5 of each row.
    SelectionRange b{{0, 3}, {2, 5}, true};
    EXPECT_FALSE(b.contains({1, 9}));
    EXPECT_TRUE(b.contains({1, 4}));
}

}  // namespace
