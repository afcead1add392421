// A run of characters decoded at once is written through the run path; the
// same bytes fed one at a time go through each character's own path. Both
// must leave the same grid, cursor, pending wrap, row damage and last
// character (which REP repeats).

#include <gtest/gtest.h>

#include <sstream>

#include "lorv_vt/vt_fixture.hpp"

namespace {

using namespace lorv_vt;
using lorv_vt_testing::Vt;

// Every cell, side datum and flag of the screen, and the cursor, as text.
std::string dump(const Terminal& t) {
    std::ostringstream out;
    for (int l = 0; l < t.screen_lines(); ++l) {
        const Row& row = t.grid().row(l);
        out << l << (row.wrapped ? "w" : "") << ":";
        for (const Cell& c : row.cells) out << " " << std::hex << c.word << "/" << c.fg << "/" << c.bg << std::dec;
        for (const CellExtra& e : row.extras) {
            out << " [" << e.col << " ul" << e.has_underline_color << ":" << e.underline_color.bits() << " link" << e.link
                << " zw";
            for (char32_t z : e.zerowidth) out << " " << std::hex << uint32_t(z) << std::dec;
            out << "]";
        }
        out << "\n";
    }
    out << "cursor " << t.cursor().line << "," << t.cursor().col << (t.wrap_pending() ? " pending" : "") << "\n";
    return out.str();
}

std::string damage_of(Terminal& t) {
    const Damage d = t.take_damage();
    std::string s = d.full ? "full" : "";
    for (int r : d.rows) s += " " + std::to_string(r);
    return s;
}

struct RunCase {
    const char* name;
    int lines, cols;
    std::string before;  // fed first, the same way on both sides
    std::string text;    // fed whole on one side, a byte at a time on the other
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunPath : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunPath, LeavesWhatEachCharacterAloneLeaves) {
    const auto& c = GetParam();
    Vt whole(c.lines, c.cols), single(c.lines, c.cols);
    for (Vt* vt : {&whole, &single}) {
        vt->feed(c.before);
        (void)vt->term.take_damage();
    }
    whole.feed(c.text);
    for (char b : c.text) single.feed(std::string_view(&b, 1));
    EXPECT_EQ(dump(whole.term), dump(single.term));
    EXPECT_EQ(damage_of(whole.term), damage_of(single.term));
    // The last character written is the one REP repeats.
    whole.feed("\x1b[2b");
    single.feed("\x1b[2b");
    EXPECT_EQ(dump(whole.term), dump(single.term));
}

// 中 文 字 are wide; é (U+00E9) and Ж (U+0416) narrow.
const std::string kWide = "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97";
const std::string kNarrow = "\xc3\xa9\xd0\x96";

INSTANTIATE_TEST_SUITE_P(
    Cases, RunPath,
    ::testing::Values(
        RunCase{"wide_run", 3, 10, "", kWide},
        RunCase{"narrow_run", 3, 10, "", kNarrow + kNarrow},
        RunCase{"wide_and_narrow_mixed", 3, 10, "", kNarrow + kWide + kNarrow},
        // 7 columns: the fourth wide character cannot start in the last one.
        RunCase{"wide_wraps_leaving_a_leading_spacer", 3, 7, "", kWide + kWide},
        RunCase{"wide_run_ends_exactly_at_the_edge", 3, 6, "", kWide + kNarrow},
        RunCase{"pending_wrap_before_the_run", 3, 4, "abcd", kWide},
        RunCase{"scrolls_at_the_bottom", 2, 4, "x\r\n", kWide + kWide + kWide},
        RunCase{"one_column_terminal", 3, 1, "", kWide + kNarrow},
        RunCase{"no_autowrap_overwrites_the_last_column", 3, 5, "\x1b[?7l", kWide + kNarrow + kWide},
        // Written over the halves of wide characters already there.
        RunCase{"over_a_wide_pair_from_its_right_half", 3, 10, kWide + "\r\x1b[C", kNarrow},
        RunCase{"over_a_wide_pair_to_its_left_half", 3, 10, "a" + kWide + "\r", kNarrow + kNarrow},
        RunCase{"wide_over_shifted_wide", 3, 10, "a" + kWide + "\r", kWide},
        RunCase{"over_combining_marks", 3, 10, "e\xcc\x81o\xcc\x88\r", kNarrow + kWide},
        // Zero-width, joining and dropped characters inside a run.
        RunCase{"combining_inside_the_run", 3, 10, "", "\xc3\xa9\xcc\x81" + kWide + "\xcc\x81"},
        RunCase{"combining_at_the_row_end", 3, 4, "", kWide + "\xcc\x81" + kNarrow},
        RunCase{"zero_width_joiner_and_pictograph", 3, 10, "", kWide + "\xe2\x80\x8d\xe2\x9d\xa4" + kNarrow},
        RunCase{"emoji_selector_widens", 3, 10, "", "\xe2\x9d\xa4\xef\xb8\x8f" + kWide},
        RunCase{"c1_control_and_bidi_dropped", 3, 10, "", kNarrow + "\xc2\x85\xe2\x80\xae" + kWide},
        RunCase{"replacement_for_a_cut_character", 3, 10, "", kWide + "\xe4\xb8" + kNarrow},
        // The pen: colours and attributes kept, side data cell by cell.
        RunCase{"coloured_pen", 3, 10, "\x1b[1;31;44m", kWide + kNarrow},
        RunCase{"underline_colour_pen", 3, 10, "\x1b[4;58;5;3m", kWide + kNarrow},
        RunCase{"hyperlink_pen", 3, 10, "\x1b]8;;http://a.invalid/\x1b\\", kWide + kNarrow},
        RunCase{"insert_mode_shifts_the_row", 3, 10, "abcdef\r\x1b[4h", kWide + kNarrow},
        RunCase{"dec_graphics_charset", 3, 10, "\x1b(0", kNarrow + kWide}),
    [](const auto& info) { return std::string(info.param.name); });

// Not only alike, but right: the run path's own result for a row that wraps.
TEST(RunPath, AWideCharacterThatDoesNotFitMovesToTheNextRow) {
    Vt vt(3, 5);
    vt.feed(kWide);  // 中文 fill four columns; 字 wraps
    EXPECT_EQ(vt.screen(), "\xe4\xb8\xad\xe6\x96\x87\n\xe5\xad\x97");
    EXPECT_TRUE(vt.cell(0, 0).has(WIDE));
    EXPECT_TRUE(vt.cell(0, 1).has(SPACER));
    EXPECT_TRUE(vt.cell(0, 4).has(LEADING_SPACER));
    EXPECT_TRUE(vt.term.grid().row(0).wrapped);
    EXPECT_EQ(vt.cell(1, 0).ch(), U'\u5b57');
    EXPECT_EQ(vt.term.cursor(), (Point{1, 2}));
}

// A run longer than the parser decodes at once is split, not cut.
TEST(RunPath, ALongRunKeepsEveryCharacterInOrder) {
    Vt vt(40, 80);
    std::string text;
    std::u32string expected;
    for (char32_t c = 0x4E00; c < 0x4E00 + 400; ++c) {
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
        expected += c;
    }
    vt.feed(text);
    std::u32string got;
    for (int l = 0; l < vt.term.screen_lines(); ++l)
        for (int col = 0; col < vt.term.columns(); ++col)
            if (const Cell cell = vt.cell(l, col); cell.has(WIDE)) got += cell.ch();
    EXPECT_EQ(got, expected);
}

}  // namespace
