#include "lorv_vt/grid.hpp"

#include <gtest/gtest.h>

#include "lorv_vt/vt_fixture.hpp"

namespace {

using namespace lorv_vt;
using lorv_vt_testing::Vt;

struct ReflowCase {
    const char* name;
    int lines, cols;
    std::string input;
    int new_lines, new_cols;
    std::string screen;  // visible rows after the resize
    std::string full;    // whole text after the resize
    Point cursor;
    std::string after = {};  // fed after the resize, before the checks
};

void PrintTo(const ReflowCase& c, std::ostream* os) { *os << c.name; }

class ReflowTable : public ::testing::TestWithParam<ReflowCase> {};

TEST_P(ReflowTable, Resize) {
    const auto& c = GetParam();
    Vt vt(c.lines, c.cols);
    vt.feed(c.input);
    vt.term.resize(c.new_lines, c.new_cols);
    vt.feed(c.after);
    EXPECT_EQ(vt.term.screen_lines(), c.new_lines);
    EXPECT_EQ(vt.term.columns(), c.new_cols);
    EXPECT_EQ(vt.screen(), c.screen);
    std::string full = vt.term.full_text();
    while (!full.empty() && full.back() == '\n') full.pop_back();  // blank bottom rows
    EXPECT_EQ(full, c.full);
    EXPECT_EQ(vt.term.cursor(), c.cursor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReflowTable,
    ::testing::Values(
        ReflowCase{"narrower_rewraps", 4, 10, "abcdefghijklm", 4, 5, "abcde\nfghij\nklm", "abcdefghijklm", {2, 3}},
        ReflowCase{"wider_joins", 4, 5, "abcdefghijklm", 4, 20, "abcdefghijklm", "abcdefghijklm", {0, 13}},
        ReflowCase{"hard_lines_stay", 4, 10, "ab\r\ncd", 4, 3, "ab\ncd", "ab\ncd", {1, 2}},
        ReflowCase{"wide_char_moves_down", 3, 4, "ab\xe4\xb8\xad", 3, 3, "ab\n\xe4\xb8\xad",
                   "ab\xe4\xb8\xad", {1, 2}},
        // A pending wrap stays pending at the end of the row: no blank row.
        ReflowCase{"pending_wrap_cursor_stays_after_text", 3, 4, "abcd", 3, 2, "ab\ncd", "abcd", {1, 1}},
        ReflowCase{"pending_wrap_then_newline", 4, 10, "0123456789", 4, 5, "01234\n56789\nY", "0123456789\nY",
                   {2, 1}, "\r\nY"},
        ReflowCase{"pending_wrap_then_text_wraps", 4, 10, "0123456789", 4, 5, "01234\n56789\nZ", "0123456789Z",
                   {2, 1}, "Z"},
        ReflowCase{"pending_wrap_wider_resumes_on_row", 4, 4, "abcd", 4, 6, "abcdX", "abcdX", {0, 5}, "X"},
        // A shorter screen loses only as many rows below the cursor as it
        // shrank by; the rest of the shrink goes into history.
        ReflowCase{"shorter_keeps_rows_below_cursor", 6, 10, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\x1b[2;1H", 4, 10,
                   "3\n4\n5\n6", "1\n2\n3\n4\n5\n6", {1, 0}},
        ReflowCase{"shorter_cursor_near_bottom", 6, 10, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\x1b[5;1H", 4, 10,
                   "4\n5\n6\n7", "1\n2\n3\n4\n5\n6\n7", {3, 0}},
        ReflowCase{"shorter_pushes_to_history", 4, 10, "1\r\n2\r\n3\r\n4", 2, 10, "3\n4", "1\n2\n3\n4", {1, 1}},
        ReflowCase{"blank_rows_below_cursor_dropped", 4, 10, "1\r\n2", 2, 10, "1\n2", "1\n2", {1, 1}},
        ReflowCase{"rows_below_cursor_give_way", 4, 10, "1\r\n2\r\n3\r\n4\x1b[2;1H", 2, 10, "1\n2", "1\n2", {1, 0}},
        ReflowCase{"narrower_overflows_into_history", 2, 6, "abcdef\r\nxy", 2, 3, "def\nxy", "abcdef\nxy", {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reflow, PendingWrapSurvivesNarrowerAndBack) {
    Vt vt(4, 10);
    vt.feed("0123456789");
    vt.term.resize(4, 5);
    vt.term.resize(4, 10);
    EXPECT_EQ(vt.term.cursor(), (Point{0, 9}));
    EXPECT_TRUE(vt.term.wrap_pending());
    vt.feed("\r\nY");
    EXPECT_EQ(vt.screen(), "0123456789\nY");
}

TEST(Reflow, TallerPullsHistoryBack) {
    Vt vt(2, 10);
    vt.feed("1\r\n2\r\n3\r\n4");
    EXPECT_EQ(vt.term.history_size(), 2);
    vt.term.resize(4, 10);
    EXPECT_EQ(vt.term.history_size(), 0);
    EXPECT_EQ(vt.screen(), "1\n2\n3\n4");
    EXPECT_EQ(vt.term.cursor(), (Point{3, 1}));
}

TEST(Reflow, AltScreenIsCutNotReflowedAndPrimaryFollows) {
    Vt vt(3, 6);
    vt.feed("abcdefgh\x1b[?1049hxyz\x1b[3;1Hq");
    vt.term.resize(3, 3);
    EXPECT_EQ(vt.screen(), "\n  x\nq");
    vt.feed("\x1b[?1049l");
    EXPECT_EQ(vt.term.full_text(), "abcdefgh");
}

TEST(Reflow, RingScrollKeepsOrderPastTheLimit) {
    Grid g(2, 3, 3);
    Cell b;
    for (int i = 0; i < 7; ++i) {
        g.row(1).cells[0].set_ch(char32_t('a' + i));
        g.scroll_up(0, 1, 1, b, true);
    }
    EXPECT_EQ(g.history(), 3);
    EXPECT_EQ(g.row(-3).cells[0].ch(), U'd');
    EXPECT_EQ(g.row(-1).cells[0].ch(), U'f');
    EXPECT_EQ(g.row(0).cells[0].ch(), U'g');
    Point cur{1, 0}, saved{0, 0};
    bool pending = false;
    g.resize(2, 3, true, cur, pending, saved, b);  // normalises the ring
    EXPECT_EQ(g.row(-3).cells[0].ch(), U'd');
}

TEST(Reflow, HistoryMemoryStaysCompact) {
    Config cfg;
    cfg.scrollback = 10000;
    Vt vt(50, 120, cfg);
    std::string line(119, 'x');
    for (int i = 0; i < 10100; ++i) vt.feed(line + "\r\n");
    EXPECT_EQ(vt.term.history_size(), 10000);
    EXPECT_LT(vt.term.grid().memory_bytes(), 16u << 20);
}

}  // namespace
