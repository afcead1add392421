// Double-click selection on a real terminal grid: what the smart range
// covers, its kind, and the logical lines and hyperlink runs beneath it.

#include "lorv_app/terminal/text/smart_select.hpp"

#include <gtest/gtest.h>

#include "lorv_app/terminal/text/logical_line.hpp"
#include "lorv_vt/vt_fixture.hpp"

namespace {

using namespace lorv_app::terminal::text;
using lorv_vt::Point;
using lorv_vt::SelectionType;
using lorv_vt_testing::Vt;

// Feeds text and escape sequences into small emulated grids and checks what a double click on one
// cell picks up. The table drives grid_smart_range() alone; later tests go through
// select_on_double_click(), where the outcome is either a smart range or the emulator's own word,
// and then exercise logical_line_at() and hyperlink_run() directly. Each test builds its own grid,
// so no selection carries over between tests. Cells are written Point{row, column}, but
// logical_line_at() and hyperlink_run() take the column first and the row second.
const std::string kDefaultSeps = lorv_vt::kDefaultWordSeparators;
const std::string kWideSeps = kDefaultSeps + ".@/-";

struct SmartCase {
    const char* name;
    int cols;
    std::string input;
    Point click;
    std::optional<std::string> selected;  // none: the emulator's own word selection
    // Only compared when a range is expected; rows without selected return before the check.
    SelectionType kind = SelectionType::Simple;
    std::string seps = kDefaultSeps;
};

class SmartTable : public ::testing::TestWithParam<SmartCase> {};

TEST_P(SmartTable, Range) {
    const auto& c = GetParam();
    // The width belongs to the case because it decides where the input wraps.
    Vt vt(6, c.cols);
    vt.feed(c.input);
    auto r = grid_smart_range(vt.term, c.click, c.seps);
    if (!c.selected) {
        // gtest evaluates the streamed message only when the check fails, that is when r holds a
        // range, so r is not dereferenced while empty.
        EXPECT_FALSE(r) << vt.term.bounds_to_string(r->start, r->end);
        return;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(vt.term.bounds_to_string(r->start, r->end), *c.selected);
    EXPECT_EQ(r->kind, c.kind);
}

const char* kLink = "\x1b]8;;https://example.com/doc\x1b\\";
// An OSC 8 sequence with an empty address closes the link; without it the text that follows would
// belong to the link too.
const char* kEnd = "\x1b]8;;\x1b\\";

INSTANTIATE_TEST_SUITE_P(
    Cases, SmartTable,
    ::testing::Values(
        SmartCase{"hyperlink_text", 40, std::string("see ") + kLink + "the docs" + kEnd + " now", {0, 9}, "the docs"},
        SmartCase{"hyperlink_across_soft_wrap", 8, std::string("ab ") + kLink + "linked text" + kEnd, {1, 2}, "linked text"},
        SmartCase{"nested_parentheses_from_opener", 40, "f(a, (b))", {0, 1}, "(a, (b))"},
        SmartCase{"nested_parentheses_from_closer", 40, "f(a, (b))", {0, 8}, "(a, (b))"},
        SmartCase{"comparison_not_a_tag", 40, "a < b > c", {0, 2}, std::nullopt},
        SmartCase{"tag", 40, "x <tag> y", {0, 2}, "<tag>", SelectionType::Semantic},
        SmartCase{"cjk_corner_brackets", 40, "\xe8\xa8\x80\xe3\x80\x8c\xe5\xbc\x95\xe7\x94\xa8\xe3\x80\x8d", {0, 2}, "\xe3\x80\x8c\xe5\xbc\x95\xe7\x94\xa8\xe3\x80\x8d"},
        SmartCase{"quoted_word", 40, "it's a \"test\" case", {0, 7}, "\"test\"", SelectionType::Semantic},
        SmartCase{"closing_quote", 40, "it's a \"test\" case", {0, 12}, "\"test\"", SelectionType::Semantic},
        SmartCase{"contraction_is_no_quote", 40, "it's a \"test\" case", {0, 2}, std::nullopt},
        SmartCase{"cjk_left_half", 40, "\xe4\xb8\xad\xe6\x96\x87\xe5\x88\x86\xe8\xaf\x8d", {0, 0}, "\xe4\xb8\xad\xe6\x96\x87", SelectionType::Simple},
        SmartCase{"cjk_right_half", 40, "\xe4\xb8\xad\xe6\x96\x87\xe5\x88\x86\xe8\xaf\x8d", {0, 1}, "\xe4\xb8\xad\xe6\x96\x87", SelectionType::Simple},
        SmartCase{"cjk_run_in_latin_word", 40, "abc\xe4\xb8\xad\xe6\x96\x87", {0, 1}, "abc", SelectionType::Simple},
        SmartCase{"default_separators_never_widen", 40, "mail first.last@example.com", {0, 6}, std::nullopt},
        SmartCase{"email", 40, "mail first.last@example.com", {0, 6}, "first.last@example.com", SelectionType::Semantic, kWideSeps},
        SmartCase{"exponent", 40, "n 6.02e23", {0, 2}, "6.02e23", SelectionType::Semantic, kWideSeps},
        SmartCase{"path_pattern", 40, "src/app/main.rs", {0, 5}, "src/app/main.rs", SelectionType::Semantic, kWideSeps},
        SmartCase{"dashed_word", 40, "foo-bar.baz", {0, 1}, "foo-bar.baz", SelectionType::Semantic, kWideSeps},
        SmartCase{"url_host", 60, "go https://example.com/a", {0, 12}, "https://example.com/a", SelectionType::Semantic},
        SmartCase{"soft_wrapped_url", 12, "go https://example.com/a/b", {1, 5}, "https://example.com/a/b", SelectionType::Semantic},
        SmartCase{"white_space", 40, "a  b", {0, 1}, std::nullopt},
        SmartCase{"bracket_after_letter_is_plain", 40, "call(x) ", {0, 4}, "(x)", SelectionType::Simple}),
    [](const auto& info) { return std::string(info.param.name); });

// The apostrophe needs a letter directly on both sides: index 0 of 'tis has nothing before it,
// index 4 of dogs' has nothing after it, and index 2 of a 'b follows a blank. The last check shows
// that such a letter may lie outside ASCII.
TEST(SmartSelect, Contractions) {
    EXPECT_TRUE(is_contraction(U"don't", 3));
    EXPECT_FALSE(is_contraction(U"'tis", 0));
    EXPECT_FALSE(is_contraction(U"dogs'", 4));
    EXPECT_FALSE(is_contraction(U"a 'b", 2));
    EXPECT_TRUE(is_contraction(U"l'\u00e9t\u00e9", 1));
}

TEST(SmartSelect, DoubleClickSetsTheSelection) {
    Vt vt(4, 40);
    vt.feed("x <tag> y");
    select_on_double_click(vt.term, {0, 2}, lorv_vt::Side::Left, kDefaultSeps, true);
    EXPECT_EQ(vt.term.selection_to_string(), "<tag>");
    // The last argument turns the smart range off. Column 4 is the "a" of tag, and the plain word
    // stops at the angle brackets.
    select_on_double_click(vt.term, {0, 4}, lorv_vt::Side::Left, kDefaultSeps, false);
    ASSERT_TRUE(vt.term.selection);
    EXPECT_EQ(vt.term.selection->type, SelectionType::Semantic);
    EXPECT_EQ(vt.term.selection_to_string(), "tag");
}

TEST(SmartSelect, PathsAcrossSoftWrapsButNotHardBreaks) {
    Vt vt(6, 10);
    // At 10 columns the first path fills rows 0 to 2 by wrapping. The second, also 10 characters,
    // fills row 3 exactly, so only the hard break, not a blank cell, separates it from row 4.
    vt.feed("/usr/local/share/lorv/x.txt\r\n/usr/local\r\n/share/lor");
    select_on_double_click(vt.term, {1, 3}, lorv_vt::Side::Left, kDefaultSeps, true);
    EXPECT_EQ(vt.term.selection_to_string(), "/usr/local/share/lorv/x.txt");
    select_on_double_click(vt.term, {4, 3}, lorv_vt::Side::Left, kDefaultSeps, true);
    EXPECT_EQ(vt.term.selection_to_string(), "/share/lor");
}

TEST(SmartSelect, NoSmartRangeFallsBackToWords) {
    Vt vt(4, 40);
    vt.feed("hello world");
    select_on_double_click(vt.term, {0, 7}, lorv_vt::Side::Right, kDefaultSeps, true);
    EXPECT_EQ(vt.term.selection_to_string(), "world");
}

TEST(LogicalLine, JoinsSoftWrapsAndMapsCells) {
    Vt vt(6, 5);
    vt.feed("abcdefgh\r\nxy");
    // Column 1 of row 1 is index 1 * 5 + 1 = 6. Blank cells at the end of the wrapped row stay in
    // the text, which is why it has 10 characters, and "xy" is left out because a hard break
    // precedes it.
    auto l = logical_line_at(vt.term, 1, 1, false);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->text, U"abcdefgh  ");
    EXPECT_EQ(l->clicked, 6u);
    EXPECT_EQ(l->cells[6], (Point{1, 1}));
    // Columns run from 0 to 4 here, so 5 is the first one outside the grid.
    EXPECT_FALSE(logical_line_at(vt.term, 5, 0, false));
    EXPECT_FALSE(logical_line_at(vt.term, 0, -1, false));
}

TEST(LogicalLine, WideCharactersOnceAndMovedOnes) {
    Vt vt(6, 5);
    // The second wide character does not fit in the last column and moves on.
    vt.feed("ab\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad");
    auto l = logical_line_at(vt.term, 3, 0, false);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->text, U"ab\u4e2d\u4e2d\u4e2d ");
    EXPECT_EQ(l->clicked, 2u);  // the right half gives the character
    auto moved = logical_line_at(vt.term, 4, 0, false);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->clicked, 3u);  // the blank it left gives the moved character
    // Characters and cells no longer match one to one: row 0 gives indexes 0 to 2, its blank last
    // cell gives none, and index 3 starts row 1.
    EXPECT_EQ(moved->cells[3], (Point{1, 0}));
    EXPECT_EQ(moved->cells[4], (Point{1, 2}));
}

TEST(LogicalLine, UrlJoiningAcrossHardBreaks) {
    Vt vt(6, 10);
    vt.feed("https://ex\r\nample.com/\r\n@x");
    auto plain = logical_line_at(vt.term, 2, 1, false);
    ASSERT_TRUE(plain);
    // Without joining, the hard breaks hold even though row 0 is filled to its last column.
    EXPECT_EQ(plain->text.size(), 10u);
    auto joined = logical_line_at(vt.term, 2, 1, true);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->text.substr(0, 20), U"https://example.com/");
    EXPECT_EQ(joined->text.size(), 20u);  // "@" does not continue it
}

TEST(LogicalLine, JoinsAtMostThirtyTwoRowsEachWay) {
    Vt vt(100, 2);
    vt.feed(std::string(180, 'x'));
    // The 180 characters fill 90 rows, so both limits are reached inside the text: rows 45 - 32 =
    // 13 to 45 + 32 = 77, which makes 65 rows of 2 cells.
    auto l = logical_line_at(vt.term, 0, 45, false);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->text.size(), 65u * 2);
    EXPECT_EQ(l->cells.front(), (Point{13, 0}));
}

TEST(HyperlinkRun, SameAddressWhateverTheId) {
    Vt vt(4, 40);
    // Columns 0 to 3 carry one address under two ids and form one run; the different address at
    // column 4 ends it. The end cell is inclusive.
    vt.feed("\x1b]8;id=1;https://a\x1b\\ab\x1b]8;id=2;https://a\x1b\\cd\x1b]8;;https://b\x1b\\ef\x1b]8;;\x1b\\ g");
    auto run = hyperlink_run(vt.term, 1, 0);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->start, (Point{0, 0}));
    EXPECT_EQ(run->end, (Point{0, 3}));
    EXPECT_EQ(run->uri, "https://a");
    EXPECT_FALSE(hyperlink_run(vt.term, 7, 0));
}

}  // namespace
