#include "lorv_vt/grid.hpp"

#include <gtest/gtest.h>

#include <utility>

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
        ReflowCase{"wide_char_moves_down", 3, 4, "ab\xe4\xb8\xad", 3, 3, "ab\n\xe4\xb8\xad", "ab\xe4\xb8\xad", {1, 2}},
        // A pending wrap stays pending at the end of the row: no blank row.
        ReflowCase{"pending_wrap_cursor_stays_after_text", 3, 4, "abcd", 3, 2, "ab\ncd", "abcd", {1, 1}},
        ReflowCase{"pending_wrap_then_newline", 4, 10, "0123456789", 4, 5, "01234\n56789\nY", "0123456789\nY", {2, 1}, "\r\nY"},
        ReflowCase{"pending_wrap_then_text_wraps", 4, 10, "0123456789", 4, 5, "01234\n56789\nZ", "0123456789Z", {2, 1}, "Z"},
        ReflowCase{"pending_wrap_wider_resumes_on_row", 4, 4, "abcd", 4, 6, "abcdX", "abcdX", {0, 5}, "X"},
        // A shorter screen loses only as many rows below the cursor as it
        // shrank by; the rest of the shrink goes into history.
        ReflowCase{"shorter_keeps_rows_below_cursor", 6, 10, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\x1b[2;1H", 4, 10, "3\n4\n5\n6", "1\n2\n3\n4\n5\n6", {1, 0}},
        ReflowCase{"shorter_cursor_near_bottom", 6, 10, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\x1b[5;1H", 4, 10, "4\n5\n6\n7", "1\n2\n3\n4\n5\n6\n7", {3, 0}},
        // Blank rows below the cursor count among the rows given up.
        ReflowCase{"shorter_gives_the_blank_row_first", 6, 10, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n\x1b[2;1H", 4, 10, "4\n5\n6\n7", "1\n2\n3\n4\n5\n6\n7", {1, 0}},
        ReflowCase{"shorter_by_the_blank_rows_loses_no_text", 6, 10, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n\r\n\x1b[2;1H", 4, 10, "5\n6\n7\n8", "1\n2\n3\n4\n5\n6\n7\n8", {1, 0}},
        ReflowCase{"shorter_past_the_blank_row_gives_text_rows", 6, 10, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n\x1b[2;1H", 3, 10, "4\n5\n6", "1\n2\n3\n4\n5\n6", {1, 0}},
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
    EXPECT_EQ(g.line(-3).cell(0).ch(), U'd');
    EXPECT_EQ(g.line(-1).cell(0).ch(), U'f');
    EXPECT_EQ(g.line(0).cell(0).ch(), U'g');
    Point cur{1, 0}, saved{0, 0};
    bool pending = false;
    g.resize(2, 3, true, cur, pending, saved, b);  // normalises the ring
    EXPECT_EQ(g.line(-3).cell(0).ch(), U'd');
}

// ---- history rows are packed ----

// Rows read back from history are the rows that left the screen, cell for
// cell, side data included.
struct PackCase {
    const char* name;
    std::string input;
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class PackTable : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackTable, HistoryReadsAsTheScreenDid) {
    const auto& c = GetParam();
    // A growing ring and a recycled one, rows narrower and wider than the
    // sixteen cells their blank tail is read in.
    const std::pair<int, size_t> shapes[] = {{12, 100}, {12, 2}, {40, 100}, {40, 2}};
    for (const auto& [cols, scrollback] : shapes) {
        Config cfg;
        cfg.scrollback = scrollback;
        Vt vt(3, cols, cfg);
        for (int round = 0; round < 4; ++round) {
            vt.feed("\x1b[H\x1b[2J" + c.input);
            std::vector<Row> shown;
            for (int l = 0; l < 3; ++l) shown.push_back(vt.term.grid().row(l));
            vt.feed("\x1b[3;1H\x1b[0m\n\n\n");  // all three rows into history
            const Grid& g = vt.term.grid();
            ASSERT_GE(g.history(), 2);
            for (int l = 0; l < 3; ++l) {
                int line = l - 3;
                if (line < -g.history()) continue;
                SCOPED_TRACE(testing::Message() << "row " << l << " scrollback " << scrollback << " cols " << cols);
                EXPECT_EQ(g.line(line).wrapped(), shown[size_t(l)].wrapped);
                for (int col = 0; col < cols; ++col) {
                    Cell want = shown[size_t(l)].cells[size_t(col)];
                    const CellExtra* e = shown[size_t(l)].extra(col);
                    if (!e) want.set_flag(EXTRA, false);  // a flag left on a cell whose data went
                    EXPECT_EQ(g.line(line).cell(col), want) << "col " << col;
                    const CellExtra* got = g.line(line).extra(col);
                    ASSERT_EQ(got != nullptr, e != nullptr) << "col " << col;
                    if (e) {
                        EXPECT_EQ(got->zerowidth, e->zerowidth);
                        EXPECT_EQ(got->link, e->link);
                        EXPECT_EQ(got->has_underline_color, e->has_underline_color);
                        EXPECT_EQ(got->underline_color, e->underline_color);
                    }
                }
            }
            // The rows that left come back blank, however little of them
            // held something.
            for (int l = 0; l < 3; ++l) {
                const Row& back = g.row(l);
                EXPECT_FALSE(back.wrapped) << "row " << l;
                EXPECT_TRUE(back.extras.empty()) << "row " << l;
                ASSERT_EQ(back.cells.size(), size_t(cols));
                for (int col = 0; col < cols; ++col) EXPECT_EQ(back.cells[size_t(col)], Cell{}) << "row " << l << " col " << col;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackTable,
    ::testing::Values(
        PackCase{"ascii", "hello\r\nworld 12345678\r\n!"},
        PackCase{"full_rows_wrapped", "abcdefghijklmnopqrstuvwxyz0123456789"},
        PackCase{"sgr_runs", "\x1b[1;31ma\x1b[0mb\x1b[4:3;38;2;1;2;3mcd\x1b[7;48;5;200mef\x1b[0m g"},
        PackCase{"coloured_trailing_blanks", "ab\x1b[44m\x1b[K\r\n\x1b[0mx"},
        PackCase{"coloured_space_then_default", "\x1b[31m  \x1b[0m"},
        PackCase{"latin1", "caf\xc3\xa9 \xc3\xbf\xc2\xa0"},
        PackCase{"wide_and_leading_spacer", "abcdefghijk\xe4\xb8\xad\xe6\x96\x87"},
        PackCase{"emoji_and_combining", "e\xcc\x81\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb!"},
        PackCase{"tab", "a\tb"},
        PackCase{"hyperlink_and_underline_colour", "\x1b]8;;http://x\x1b\\L\x1b]8;;\x1b\\ \x1b[58;5;9mU"},
        PackCase{"blank", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A full screen scrolled while the pen has a background: the rows that come
// back take it across the whole width, after rows that were packed short.
TEST(PackedScroll, RowsComeBackInTheErasingBackground) {
    Vt vt(3, 40);
    vt.feed("a\r\nbcdefghijklmnopqrstuvwxyz\r\n\x1b]8;;http://x\x1b\\L\x1b]8;;\x1b\\\x1b[44m\n\n\n");
    const Grid& g = vt.term.grid();
    for (int l = 0; l < 3; ++l) {
        const Row& back = g.row(l);
        EXPECT_TRUE(back.extras.empty());
        for (int col = 0; col < 40; ++col) {
            const Cell& cell = back.cells[size_t(col)];
            EXPECT_TRUE(cell.is_blank()) << "row " << l << " col " << col;
            EXPECT_NE(cell.bg, Cell{}.bg) << "row " << l << " col " << col;
        }
    }
}

// Bytes of history per line for 10 000 lines of 120 columns: trailing
// blanks are not stored and cells of equal attributes share them.
struct MemoryCase {
    const char* name;
    std::string line;  // one line of output, "\r\n" added
    size_t max_bytes_per_line;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class HistoryMemoryTable : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(HistoryMemoryTable, BytesPerLine) {
    const auto& c = GetParam();
    Config cfg;
    cfg.scrollback = 10000;
    Vt vt(50, 120, cfg);
    Vt empty(50, 120, cfg);
    std::string chunk;
    for (int i = 0; i < 100; ++i) chunk += c.line + "\r\n";
    for (int i = 0; i < 101; ++i) vt.feed(chunk);
    ASSERT_EQ(vt.term.history_size(), 10000);
    size_t per_line = (vt.term.grid().memory_bytes() - empty.term.grid().memory_bytes()) / 10000;
    EXPECT_LE(per_line, c.max_bytes_per_line);
}

std::string sgr_words() {
    std::string s;
    for (int w = 0; w < 8; ++w) s += "\x1b[3" + std::to_string(w % 8) + "mword" + std::to_string(w) + "\x1b[0m ";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryMemoryTable,
    ::testing::Values(
        MemoryCase{"full_ascii", std::string(120, 'x'), 168},
        MemoryCase{"short_ascii", "ls -la", 56},
        MemoryCase{"empty", "", 32},
        MemoryCase{"sgr_words", sgr_words(), 300},
        MemoryCase{"cjk", [] {
                       std::string s;
                       for (int i = 0; i < 60; ++i) s += "\xe4\xb8\xad";
                       return s;
                   }(),
                   536}),
    [](const auto& info) { return std::string(info.param.name); });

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

namespace {

// The history as text, oldest first.
std::vector<std::string> history_text(const lorv_vt::Grid& g) {
    std::vector<std::string> out;
    for (int l = -g.history(); l < 0; ++l) {
        std::string s;
        g.line(l).append_text(s, g.cols());
        out.push_back(s);
    }
    return out;
}

struct LimitCase {
    const char* name;
    size_t start_limit;
    int lines_fed;  // numbered lines pushed through a 2-line screen
    size_t new_limit;
    std::vector<std::string> kept;  // the history right after the change
    std::vector<std::string> after_two_more;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class HistoryLimitTable : public ::testing::TestWithParam<LimitCase> {};

// Lowering the limit drops the oldest lines at once, raising it keeps them
// and lets the history grow, whether or not the ring had wrapped.
TEST_P(HistoryLimitTable, NewOptionsTakeTheLimitInPlace) {
    const auto& c = GetParam();
    lorv_vt::Config cfg;
    cfg.scrollback = c.start_limit;
    Vt vt(2, 8, cfg);
    for (int i = 1; i <= c.lines_fed; ++i) vt.feed("\r\n" + std::to_string(i));
    lorv_vt::Config next = vt.term.config();
    next.scrollback = c.new_limit;
    vt.term.set_config(next);
    EXPECT_EQ(vt.term.config().scrollback, c.new_limit);
    EXPECT_EQ(history_text(vt.term.grid()), c.kept);
    vt.feed("\r\nx\r\ny");
    EXPECT_EQ(history_text(vt.term.grid()), c.after_two_more);
}

INSTANTIATE_TEST_SUITE_P(
    Grid, HistoryLimitTable,
    ::testing::Values(
        // After n lines the screen shows n-1 and n; the history holds
        // the blank first line and 1 to n-2, as far as the limit allows.
        LimitCase{"lower_growing_ring", 10, 5, 2, {"2", "3"}, {"4", "5"}},
        LimitCase{"lower_wrapped_ring", 3, 7, 2, {"4", "5"}, {"6", "7"}},
        LimitCase{"raise_wrapped_ring", 3, 7, 5, {"3", "4", "5"}, {"3", "4", "5", "6", "7"}},
        LimitCase{"to_zero", 4, 4, 0, {}, {}},
        LimitCase{"unchanged", 4, 3, 4, {"", "1"}, {"", "1", "2", "3"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A shell at its prompt answers a resize by moving up the rows its prompt
// and typed text took at the old width and drawing them again: what the
// screen then shows is that drawing, without the reflowed old one, and
// the output above it is all still there.
struct RedrawCase {
    const char* name;
    int lines, cols;
    std::string before;  // output up to the prompt
    int new_lines, new_cols;
    std::string screen;  // after the shell's redraw
    std::string full;    // the whole text then
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class PromptRedrawTable : public ::testing::TestWithParam<RedrawCase> {};

constexpr std::string_view kPrompt = "root@vm:/srv/app/web$ ";  // 22 cells

TEST_P(PromptRedrawTable, TheRedrawIsAllThatShows) {
    const auto& c = GetParam();
    Vt vt(c.lines, c.cols);
    vt.feed(c.before).feed(kPrompt).feed("ls");
    // What the shell counts: the rows above its cursor at the old width.
    const int above = vt.term.grid().rows_above_in_line(vt.term.cursor().line);
    vt.term.resize_for_redraw(c.new_lines, c.new_cols);
    std::string redraw = above > 0 ? "\x1b[" + std::to_string(above) + "A" : "";
    redraw += "\r\x1b[J";
    redraw += kPrompt;
    vt.feed(redraw).feed("ls");
    EXPECT_EQ(vt.screen(), c.screen);
    std::string full = vt.term.full_text();
    while (!full.empty() && full.back() == '\n') full.pop_back();
    EXPECT_EQ(full, c.full);
    EXPECT_EQ(vt.term.screen_lines(), c.new_lines);
    EXPECT_EQ(vt.term.columns(), c.new_cols);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PromptRedrawTable,
    ::testing::Values(
        RedrawCase{"narrower", 6, 30, "out\r\n", 6, 10, "out\nroot@vm:/s\nrv/app/web\n$ ls",
                   "out\nroot@vm:/srv/app/web$ ls"},
        RedrawCase{"wider", 6, 10, "out\r\n", 6, 30, "out\nroot@vm:/srv/app/web$ ls", "out\nroot@vm:/srv/app/web$ ls"},
        RedrawCase{"narrower_again", 6, 16, "out\r\n", 6, 12, "out\nroot@vm:/srv\n/app/web$ ls",
                   "out\nroot@vm:/srv/app/web$ ls"},
        // The prompt took the whole screen; one row now: the shell moves
        // up as far as before, so the rows above go into history first.
        RedrawCase{"wider_at_the_bottom", 3, 10, "a\r\nb\r\nc\r\nd\r\n", 3, 30, "root@vm:/srv/app/web$ ls",
                   "a\nb\nc\nd\nroot@vm:/srv/app/web$ ls"},
        RedrawCase{"shorter_and_narrower", 6, 30, "1\r\n2\r\n3\r\n4\r\n", 3, 12, "root@vm:/srv\n/app/web$ ls",
                   "1\n2\n3\n4\nroot@vm:/srv/app/web$ ls"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PromptRedraw, AFullScreenProgramIsResizedAsAlways) {
    Vt vt(4, 20);
    vt.feed("\x1b[?1049h").feed("abcdefghijklmnop");
    vt.term.resize_for_redraw(4, 10);
    EXPECT_EQ(vt.screen(), "abcdefghij");
}

TEST(PromptRedraw, TheSameSizeKeepsTheLine) {
    Vt vt(4, 20);
    vt.feed(kPrompt);
    vt.term.resize_for_redraw(4, 20);
    EXPECT_EQ(vt.screen(), "root@vm:/srv/app/web\n$");
}
