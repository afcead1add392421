// Find in a pane on a real terminal grid: scanning (plain and regex, case,
// soft wraps, the cap), the nearest match, stepping and scrolling, seeding,
// and following output.

#include "lorv_app/terminal/text/find.hpp"

#include <gtest/gtest.h>

#include "lorv_vt/vt_fixture.hpp"

namespace {

using namespace lorv_app::terminal::text;
using lorv_vt::Point;
using lorv_vt_testing::Vt;

struct ScanCase {
    const char* name;
    int cols;
    std::string input;
    std::string query;
    bool match_case;
    bool regex;
    std::vector<std::string> found;  // the text of each match
    bool invalid = false;
};

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, Matches) {
    const auto& c = GetParam();
    Vt vt(4, c.cols);
    vt.feed(c.input);
    auto r = scan_matches(vt.term, c.query, c.match_case, c.regex);
    EXPECT_EQ(r.invalid, c.invalid);
    std::vector<std::string> found;
    for (const auto& m : r.matches) found.push_back(vt.term.bounds_to_string(m.start, m.end));
    EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanTable,
    ::testing::Values(
        ScanCase{"plain_dot_is_literal", 20, "a.b axb", "a.b", false, false, {"a.b"}},
        ScanCase{"regex_dot", 20, "a.b axb", "a.b", false, true, {"a.b", "axb"}},
        ScanCase{"smart_case_lower", 20, "FOO foo", "foo", false, false, {"FOO", "foo"}},
        ScanCase{"smart_case_upper", 20, "foo Foo", "Foo", false, false, {"Foo"}},
        ScanCase{"match_case_on", 20, "FOO foo", "foo", true, false, {"foo"}},
        ScanCase{"unbalanced_regex", 20, "f(x", "(", false, true, {}, true},
        ScanCase{"unbalanced_plain", 20, "f(x", "(", false, false, {"("}},
        ScanCase{"every_metacharacter_plain", 40, "x\\.+*?()|[]{}^$#&-~x", "\\.+*?()|[]{}^$#&-~", false, false, {"\\.+*?()|[]{}^$#&-~"}},
        ScanCase{"across_soft_wrap", 5, "abcdefgh", "def", false, false, {"def"}},
        ScanCase{"in_scrollback", 10, "needle\r\n1\r\n2\r\n3\r\n4\r\nneedle", "needle", false, false, {"needle", "needle"}},
        ScanCase{"empty_query", 10, "abc", "", false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Find, CapsAtTenThousand) {
    lorv_vt::Config cfg;
    cfg.scrollback = 2000;
    std::string chunk;
    for (int i = 0; i < 1200; ++i) chunk += "hit hit hit hit hit hit hit hit hit hit\r\n";
    Vt big(10, 60, cfg);
    big.feed(chunk);
    FindBar bar;
    bar.open(big.term, 0);
    bar.set_query(big.term, "hit", 0);
    EXPECT_EQ(bar.matches().size(), kMaxMatches);
    EXPECT_EQ(bar.count_label(), "10000/10000+");
    EXPECT_EQ(bar.matches().front().start, (Point{-big.term.history_size(), 0}));
}

TEST(Find, NearestMatch) {
    Vt vt(10, 20);
    vt.feed("x\r\n");
    for (int i = 0; i < 500; ++i) vt.feed("\r\n");
    vt.feed("y\r\n\r\n\r\nx");
    auto r = scan_matches(vt.term, "x", false, false);
    ASSERT_EQ(r.matches.size(), 2u);
    EXPECT_EQ(match_nearest_the_viewport(vt.term, r.matches), 1u);
    vt.term.scroll_to(vt.term.history_size());  // the oldest rows in view: only the first is at or above its end
    EXPECT_EQ(match_nearest_the_viewport(vt.term, r.matches), 0u);
    std::vector<SearchMatch> below{{{5, 0}, {5, 0}}};  // every match below the viewport: the first
    EXPECT_EQ(match_nearest_the_viewport(vt.term, below), 0u);
    EXPECT_EQ(match_nearest_the_viewport(vt.term, {}), std::nullopt);
}

// 100 numbered rows on a 10-row screen: rows -90 to 9.
Vt numbered() {
    Vt vt(10, 20);
    for (int i = 0; i < 100; ++i) vt.feed((i ? "\r\nrow " : "row ") + std::to_string(i) + (i % 10 == 5 ? " mark" : ""));
    return vt;
}

TEST(Find, StepsWrapAndScrollIntoView) {
    Vt vt = numbered();
    ASSERT_EQ(vt.term.history_size(), 90);
    FindBar bar;
    bar.open(vt.term, 3);
    bar.set_query(vt.term, "mark", 3);
    ASSERT_EQ(bar.matches().size(), 10u);
    EXPECT_EQ(bar.current(), 9u);  // row 95, on screen
    EXPECT_EQ(bar.count_label(), "10/10");
    EXPECT_EQ(vt.term.display_offset(), 0);
    bar.step(vt.term, true, 3);  // wraps to the first, row 5 of 100 (grid row -85)
    EXPECT_EQ(bar.current(), 0u);
    // Above the viewport: it sits 3 rows below the top.
    EXPECT_EQ(vt.term.display_offset(), 88);
    bar.step(vt.term, false, 3);  // back to the last (grid 5): below the viewport, onto the bottom row
    EXPECT_EQ(bar.current(), 9u);
    EXPECT_EQ(vt.term.display_offset(), 4);
    bar.step(vt.term, false, 3);  // row 85 (grid -5): under the bar, moved to 3 rows from the top
    EXPECT_EQ(vt.term.display_offset(), 8);
    scroll_match_into_view(vt.term, -5, 3);  // visible below the bar: nothing scrolls
    EXPECT_EQ(vt.term.display_offset(), 8);
    scroll_match_into_view(vt.term, -6, 3);
    EXPECT_EQ(vt.term.display_offset(), 9);
    scroll_match_into_view(vt.term, -90, 3);  // as far as the scrollback allows
    EXPECT_EQ(vt.term.display_offset(), 90);
}

TEST(Find, AMatchOnTheTopRowScrollsBackByTheMargin) {
    Vt vt = numbered();
    vt.term.scroll_to(15);  // grid rows -15 .. -6 in view; "row 75" is grid row -15, the top one
    FindBar bar;
    bar.open(vt.term, find_bar_margin(17.0f));
    ASSERT_EQ(find_bar_margin(17.0f), 3);
    bar.set_query(vt.term, "row 75", 3);
    EXPECT_EQ(vt.term.display_offset(), 18);
    EXPECT_EQ(find_bar_margin(0.0f), 0);
}

TEST(Find, OpeningSeedsWithAOneLineSelection) {
    Vt vt(4, 20);
    vt.feed("alpha beta\r\ngamma");
    vt.term.selection = lorv_vt::Selection(lorv_vt::SelectionType::Simple, {0, 6}, lorv_vt::Side::Left);
    vt.term.selection->update({0, 19}, lorv_vt::Side::Right);  // "beta" and the line's end
    FindBar bar;
    auto opened = bar.open(vt.term, 0);
    EXPECT_TRUE(opened.newly);
    EXPECT_EQ(opened.query, "beta");
    EXPECT_EQ(bar.matches().size(), 1u);
    EXPECT_TRUE(vt.term.selection);  // kept
    EXPECT_FALSE(bar.open(vt.term, 0).newly);
    bar.close();

    // Two lines seed the last closed query instead, and the scan clears the selection.
    vt.term.selection = lorv_vt::Selection(lorv_vt::SelectionType::Simple, {0, 0}, lorv_vt::Side::Left);
    vt.term.selection->update({1, 3}, lorv_vt::Side::Right);
    opened = bar.open(vt.term, 0);
    EXPECT_EQ(opened.query, "beta");
    EXPECT_FALSE(vt.term.selection);
}

TEST(Find, TypingClearsTheSelectionEvenWithoutMatches) {
    Vt vt(4, 20);
    vt.feed("alpha");
    FindBar bar;
    bar.open(vt.term, 0);
    vt.term.selection = lorv_vt::Selection(lorv_vt::SelectionType::Simple, {0, 0}, lorv_vt::Side::Left);
    bar.set_query(vt.term, "zzz", 0);
    EXPECT_FALSE(vt.term.selection);
    EXPECT_EQ(bar.count_label(), "0/0");
}

TEST(Find, InvalidPatternAndToggles) {
    Vt vt(4, 20);
    vt.feed("f(x) Fx");
    FindBar bar;
    bar.toggle_regex(vt.term, 0);  // closed: nothing
    EXPECT_FALSE(bar.regex());
    bar.open(vt.term, 0);
    bar.set_query(vt.term, "(", 0);
    EXPECT_EQ(bar.matches().size(), 1u);
    bar.toggle_regex(vt.term, 0);
    EXPECT_TRUE(bar.invalid());
    EXPECT_TRUE(bar.matches().empty());
    bar.set_query(vt.term, "f.", 0);
    EXPECT_FALSE(bar.invalid());
    EXPECT_EQ(bar.matches().size(), 2u);
    bar.toggle_match_case(vt.term, 0);
    EXPECT_EQ(bar.matches().size(), 1u);
    bar.close();
    EXPECT_FALSE(bar.invalid());
    EXPECT_TRUE(bar.regex());  // the toggles outlive the bar
    EXPECT_TRUE(bar.match_case());
}

TEST(Find, OutputShiftsMatchesAndTheDebounceRescans) {
    lorv_vt::Config cfg;
    cfg.scrollback = 100;
    Vt vt(5, 20, cfg);
    vt.feed("one\r\ntwo\r\nmark\r\n");
    FindBar bar;
    bar.open(vt.term, 0);
    bar.set_query(vt.term, "mark", 0);
    ASSERT_EQ(bar.matches().size(), 1u);
    EXPECT_EQ(bar.matches()[0].start.line, 2);
    vt.feed("a\r\nb\r\nc\r\n");  // two rows into the scrollback
    ASSERT_EQ(vt.term.history_size(), 2);
    EXPECT_TRUE(bar.note_output(vt.term));
    EXPECT_EQ(bar.matches()[0].start.line, 0);
    EXPECT_EQ(bar.current(), 0u);
    EXPECT_FALSE(bar.note_output(vt.term));  // a rescan is pending already

    auto d = bar.debounce_begin();
    bar.note_output(vt.term);
    EXPECT_FALSE(bar.debounce_due(d));  // output came during the wait
    EXPECT_TRUE(bar.debounce_due(d));   // quiet
    EXPECT_FALSE(bar.refresh_pending());
    vt.feed("mark");
    bar.refresh_after_output(vt.term);
    EXPECT_EQ(bar.matches().size(), 2u);
    EXPECT_EQ(bar.current(), 0u);  // the same text at the same place
}

TEST(Find, ContinuousOutputRescansAtTheFourthWait) {
    Vt vt(5, 20);
    FindBar bar;
    bar.open(vt.term, 0);
    EXPECT_TRUE(bar.note_output(vt.term));
    auto d = bar.debounce_begin();
    int waits = 0;
    do {
        bar.note_output(vt.term);
        ++waits;
    } while (!bar.debounce_due(d));
    EXPECT_EQ(waits, 4);
}

TEST(Find, MatchesFallingOffTheScrollbackAreDropped) {
    lorv_vt::Config cfg;
    cfg.scrollback = 3;
    Vt vt(3, 20, cfg);
    vt.feed("mark 1\r\nmark 2\r\nmark 3\r\nx\r\ny\r\n");  // full scrollback of 3
    FindBar bar;
    bar.open(vt.term, 0);
    bar.set_query(vt.term, "mark", 0);
    ASSERT_EQ(bar.matches().size(), 3u);
    ASSERT_EQ(vt.term.history_size(), 3);
    // A full scrollback keeps its size: nothing shifts, the rescan alone updates.
    vt.feed("z\r\n");
    bar.note_output(vt.term);
    EXPECT_EQ(bar.matches().size(), 3u);
    bar.refresh_after_output(vt.term);
    EXPECT_EQ(bar.matches().size(), 2u);
}

TEST(Find, ScrollbackClearedRescansAtOnce) {
    Vt vt(3, 20);
    vt.feed("mark\r\n1\r\n2\r\n3\r\n");
    FindBar bar;
    bar.open(vt.term, 0);
    bar.set_query(vt.term, "mark", 0);
    ASSERT_EQ(bar.matches().size(), 1u);
    vt.feed("\x1b[3J");
    ASSERT_EQ(vt.term.history_size(), 0);
    bar.note_output(vt.term);
    EXPECT_TRUE(bar.matches().empty());
}

TEST(Find, EscapePlain) { EXPECT_EQ(escape_plain("a.b-c"), "a\\.b\\-c"); }

}  // namespace
