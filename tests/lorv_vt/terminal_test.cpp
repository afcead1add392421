/*
 * Feeds escape sequences and text to a terminal and checks what comes out: screen text, cursor,
 * cell attributes, mode bits, replies, events and history. Most behaviour sits in tables whose
 * rows each become a named test with a fresh terminal, so no state passes between cases. Screen,
 * attribute and mode checks read the terminal directly, while replies and notifications are read
 * from the recording listener. Expected points are zero-based, but the row and column parameters
 * inside the sequences are one-based.
 */
#include "lorv_vt/terminal.hpp"

#include <gtest/gtest.h>

#include "lorv_vt/vt_fixture.hpp"

namespace {

using namespace lorv_vt;
using lorv_vt_testing::Vt;

// ---- screen text and cursor ----

struct ScreenCase {
    const char* name;
    int lines, cols;
    // A literal is split after a hex escape when the next character is itself a hex digit, because
    // the escape takes in as many digits as it can: "\xff" and "b" written as one literal would be
    // a single, too large value.
    std::string input;
    // Rows joined by "\n", without trailing blanks or blank rows at the bottom. A tab comes back
    // as "\t" and a wide character as one character, so the length of this text doesn't give the
    // cursor column. In the tab case the text is "a\tb", yet the cursor is in column 9: the tab
    // went from column 1 to 8 and b filled that cell.
    std::string screen;
    // Zero-based, after the whole input. "\x1b[2;3HX" goes to row 1, column 2, and the X moves the
    // cursor on to {1, 3}.
    Point cursor;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ScreenCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ScreenTable : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTable, TextAndCursor) {
    const auto& c = GetParam();
    Vt vt(c.lines, c.cols);
    vt.feed(c.input);
    EXPECT_EQ(vt.screen(), c.screen);
    // Checked apart from the text because blanks are trimmed there: ed_all expects an empty
    // screen, but the cursor stays at {1, 3}.
    EXPECT_EQ(vt.term.cursor(), c.cursor);
}

// A character in the last column leaves the wrap pending until another one is printed. In
// wrap_pending_cr the carriage return therefore goes to the start of the same row and X replaces
// the a. With autowrap off, d, e, f and g all land in column 3 and g stays. In cuu_cud_cuf_cub X
// lands at {1, 2}, Y at {3, 3}, Z at {3, 1} and W at {3, 4}. In
// emoji_selector_in_last_column_wraps the heart first fits in column 3, but the selector makes it
// two cells wide, so it moves to the next row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenTable,
    ::testing::Values(
        ScreenCase{"plain", 4, 10, "hello", "hello", {0, 5}},
        ScreenCase{"crlf", 4, 10, "a\r\nb", "a\nb", {1, 1}},
        ScreenCase{"lf_keeps_column", 4, 10, "ab\ncd", "ab\n  cd", {1, 4}},
        ScreenCase{"autowrap", 4, 4, "abcdef", "abcd\nef", {1, 2}},
        ScreenCase{"wrap_pending_cr", 4, 4, "abcd\rX", "Xbcd", {0, 1}},
        ScreenCase{"no_autowrap", 4, 4, "\x1b[?7labcdefg", "abcg", {0, 3}},
        ScreenCase{"cup", 4, 10, "\x1b[2;3HX", "\n  X", {1, 3}},
        ScreenCase{"cup_clamped", 4, 10, "\x1b[99;99HX", "\n\n\n         X", {3, 9}},
        ScreenCase{"cuu_cud_cuf_cub", 4, 10, "\x1b[3;3H\x1b[AX\x1b[2BY\x1b[3DZ\x1b[2CW", "\n  X\n\n Z YW", {3, 5}},
        ScreenCase{"ed_below", 3, 5, "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[J", "aaa\nb", {1, 1}},
        ScreenCase{"ed_above", 3, 5, "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[1J", "\n  b\nccc", {1, 1}},
        ScreenCase{"ed_all", 3, 5, "aaa\r\nbbb\x1b[2J", "", {1, 3}},
        ScreenCase{"el", 2, 8, "abcdef\x1b[1;3H\x1b[K", "ab", {0, 2}},
        ScreenCase{"el_left", 2, 8, "abcdef\x1b[1;3H\x1b[1K", "   def", {0, 2}},
        ScreenCase{"ich", 2, 8, "abcdef\x1b[1;3H\x1b[2@", "ab  cdef", {0, 2}},
        ScreenCase{"dch", 2, 8, "abcdef\x1b[1;2H\x1b[2P", "adef", {0, 1}},
        ScreenCase{"ech", 2, 8, "abcdef\x1b[1;2H\x1b[3X", "a   ef", {0, 1}},
        ScreenCase{"il", 3, 4, "a\r\nb\r\nc\x1b[2;1H\x1b[L", "a\n\nb", {1, 0}},
        ScreenCase{"dl", 3, 4, "a\r\nb\r\nc\x1b[1;1H\x1b[M", "b\nc", {0, 0}},
        ScreenCase{"scroll_region", 4, 4, "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[3;1H\n", "1\n3\n\n4", {2, 0}},
        ScreenCase{"reverse_index_top", 3, 4, "a\r\nb\x1b[H\x1bM", "\na\nb", {0, 0}},
        ScreenCase{"su_sd", 3, 4, "a\r\nb\r\nc\x1b[S", "b\nc", {2, 1}},
        ScreenCase{"sd", 3, 4, "a\r\nb\r\nc\x1b[T", "\na\nb", {2, 1}},
        ScreenCase{"tab", 2, 20, "a\tb", "a\tb", {0, 9}},
        ScreenCase{"tab_clear_and_set", 2, 20, "\x1b[3g\x1b[1;5H\x1bH\r\tX", "\tX", {0, 5}},
        ScreenCase{"backtab", 2, 20, "\x1b[1;12H\x1b[ZX", "        X", {0, 9}},
        ScreenCase{"wide", 2, 10, "\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87", {0, 4}},
        ScreenCase{"wide_wraps", 3, 3, "a\xe4\xb8\xad\xe6\x96\x87", "a\xe4\xb8\xad\n\xe6\x96\x87", {1, 2}},
        ScreenCase{"combining", 2, 10, "e\xcc\x81x", "e\xcc\x81x", {0, 2}},
        ScreenCase{"zwj_emoji_one_cluster", 2, 10, "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb!", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb!", {0, 3}},
        ScreenCase{"zwj_before_letter_splits", 2, 10, "a\xe2\x80\x8d"
                                                      "b",
                   "a\xe2\x80\x8d"
                   "b",
                   {0, 2}},
        // An emoji takes the two cells it is drawn in: a skin tone joins its
        // pictograph, and the emoji selector widens a narrow one.
        ScreenCase{"skin_tone_one_cluster", 2, 10, "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd!", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd!", {0, 3}},
        ScreenCase{"skin_tone_widens_narrow_base", 2, 10, "\xe2\x98\x9d\xf0\x9f\x8f\xbd!", "\xe2\x98\x9d\xf0\x9f\x8f\xbd!", {0, 3}},
        ScreenCase{"skin_tone_alone_is_wide", 2, 10, "a\xf0\x9f\x8f\xbd!", "a\xf0\x9f\x8f\xbd!", {0, 4}},
        ScreenCase{"skin_tone_in_zwj_sequence", 2, 10, "\xf0\x9f\x91\xa9\xf0\x9f\x8f\xbd\xe2\x80\x8d\xf0\x9f\x92\xbb!", "\xf0\x9f\x91\xa9\xf0\x9f\x8f\xbd\xe2\x80\x8d\xf0\x9f\x92\xbb!", {0, 3}},
        ScreenCase{"emoji_selector_widens", 2, 10, "\xe2\x9d\xa4\xef\xb8\x8f!", "\xe2\x9d\xa4\xef\xb8\x8f!", {0, 3}},
        ScreenCase{"emoji_selector_on_wide_emoji", 2, 10, "\xe2\xad\x90\xef\xb8\x8f!", "\xe2\xad\x90\xef\xb8\x8f!", {0, 3}},
        ScreenCase{"emoji_selector_after_letter", 2, 10, "a\xef\xb8\x8f!", "a\xef\xb8\x8f!", {0, 2}},
        ScreenCase{"keycap", 2, 10, "1\xef\xb8\x8f\xe2\x83\xa3!", "1\xef\xb8\x8f\xe2\x83\xa3!", {0, 3}},
        ScreenCase{"zwj_widens_narrow_base", 2, 10, "\xe2\x9d\xa4\xe2\x80\x8d\xf0\x9f\x94\xa5!", "\xe2\x9d\xa4\xe2\x80\x8d\xf0\x9f\x94\xa5!", {0, 3}},
        ScreenCase{"emoji_selector_widens_over_next_cell", 2, 10, "ab\x1b[1;1H\xe2\x9d\xa4\xef\xb8\x8f!", "\xe2\x9d\xa4\xef\xb8\x8f!", {0, 3}},
        ScreenCase{"emoji_selector_in_last_column_wraps", 3, 4, "abc\xe2\x9d\xa4\xef\xb8\x8f!", "abc\n\xe2\x9d\xa4\xef\xb8\x8f!", {1, 3}},
        ScreenCase{"emoji_selector_in_insert_mode", 2, 10, "xy\x1b[1;1H\x1b[4h\xe2\x9d\xa4\xef\xb8\x8f", "\xe2\x9d\xa4\xef\xb8\x8fxy", {0, 2}},
        ScreenCase{"invalid_utf8", 2, 10, "a\xff"
                                          "b\xe4\xb8"
                                          "c",
                   "a\xef\xbf\xbd"
                   "b\xef\xbf\xbd"
                   "c",
                   {0, 5}},
        ScreenCase{"dec_graphics", 2, 10, "\x1b(0qx\x1b(Bq", "\xe2\x94\x80\xe2\x94\x82q", {0, 3}},
        ScreenCase{"shift_out_g1", 2, 10, "\x1b)0\x0eq\x0fq", "\xe2\x94\x80q", {0, 2}},
        ScreenCase{"decsc_decrc", 5, 10, "\x1b[2;2H\x1b"
                                         "7\x1b[4;4H\x1b"
                                         "8X",
                   "\n X",
                   {1, 2}},
        ScreenCase{"alt_screen_1049", 3, 10, "main\x1b[?1049h\x1b[2;2Halt\x1b[?1049l", "main", {0, 4}},
        ScreenCase{"rep", 2, 10, "a\x1b[3b", "aaaa", {0, 4}},
        ScreenCase{"backspace", 2, 10, "ab\x08X", "aX", {0, 2}},
        ScreenCase{"origin_mode", 5, 10, "\x1b[2;4r\x1b[?6h\x1b[1;1HX", "\nX", {1, 1}},
        ScreenCase{"lnm", 3, 10, "\x1b[20hab\ncd", "ab\ncd", {1, 2}},
        ScreenCase{"insert_mode", 2, 10, "abc\x1b[1;1H\x1b[4hX", "Xabc", {0, 1}},
        ScreenCase{"decaln", 2, 3, "\x1b#8", "EEE\nEEE", {0, 0}},
        ScreenCase{"overwrite_wide_half", 2, 10, "\xe4\xb8\xad\x1b[1;2HX", " X", {0, 2}},
        ScreenCase{"ris", 2, 10, "abc\x1b"
                                 "c",
                   "",
                   {0, 0}},
        // Inserting into the right half of a wide character erases all of it.
        ScreenCase{"ich_into_wide_right_half", 2, 10, "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2H\x1b[@|\x1b[1;3HX", " |X\xe6\x96\x87", {0, 3}},
        ScreenCase{"insert_mode_into_wide_right_half", 2, 10, "\xe4\xb8\xad\xe6\x96\x87\x1b[1;2H\x1b[4h|", " | \xe6\x96\x87", {0, 2}},
        ScreenCase{"tab_on_pending_wrap_stays", 3, 10, "0123456789\t\rX", "X123456789", {0, 1}},
        ScreenCase{"alt_1047_cleared_on_leave", 3, 10, "\x1b[?1047hx\x1b[?1047l\x1b[?47h", "", {0, 1}},
        ScreenCase{"alt_1047_enter_keeps", 3, 10, "\x1b[?47hx\x1b[?47l\x1b[?1047h", "x", {0, 1}},
        // C1 controls sent as UTF-8 do nothing; bidi overrides are not kept.
        ScreenCase{"c1_as_utf8_ignored", 2, 20, "a\xc2\x85"
                                                "b\xc2\x9b"
                                                "31mc\xc2\x8d",
                   "ab31mc",
                   {0, 6}},
        ScreenCase{"bidi_overrides_dropped", 2, 20, "d\xe2\x80\xae"
                                                    "e\xe2\x80\xad"
                                                    "f\xe2\x81\xa7"
                                                    "g\xe2\x80\xaa\xe2\x80\xac\xe2\x81\xa9",
                   "defg",
                   {0, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- attributes ----

struct AttrCase {
    const char* name;
    std::string input;
    // Holds the bits inside kStyleFlags. Underline isn't among them: the underlined cases expect 0
    // here and name their style in the underline field.
    uint32_t flags;
    Color fg;
    Color bg;
    Underline underline;
};

class AttrTable : public ::testing::TestWithParam<AttrCase> {};

// Reads the first cell alone, so each input has to print its X there, after the attributes are
// set.
TEST_P(AttrTable, FirstCell) {
    const auto& c = GetParam();
    Vt vt(2, 10);
    vt.feed(c.input);
    // Vt::cell returns a copy; binding it to a const reference keeps that copy alive to the end of
    // the test.
    const Cell& cell = vt.cell(0, 0);
    EXPECT_EQ(cell.ch(), U'X');
    EXPECT_EQ(cell.flags() & kStyleFlags, c.flags);
    EXPECT_EQ(cell.fg_color(), c.fg);
    EXPECT_EQ(cell.bg_color(), c.bg);
    EXPECT_EQ(cell.underline(), c.underline);
}

// The default colours are values of their own, distinct from palette entries and RGB, and they are
// expected wherever the input sets no colour or resets it.
const Color F = Color::foreground();
const Color B = Color::background();

// Codes 31 and 42 give palette entries 1 and 2, while the bright codes 91 and 102 give 9 and 10.
// The colon form of an RGB colour has an empty slot before its components, which must not be read
// as red. In rgb_then_bold the colour takes exactly three components after "38;2", so the final 1
// is read as bold. Index 300 is past the 256 palette entries and leaves the foreground as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttrTable,
    ::testing::Values(
        AttrCase{"plain", "X", 0, F, B, Underline::None},
        AttrCase{"styles", "\x1b[1;2;3;5;7;8;9mX", BOLD | DIM | ITALIC | BLINK | INVERSE | HIDDEN | STRIKE, F, B,
                 Underline::None},
        AttrCase{"style_off", "\x1b[1;2;3;5;7;8;9m\x1b[22;23;25;27;28;29mX", 0, F, B, Underline::None},
        AttrCase{"underline", "\x1b[4mX", 0, F, B, Underline::Single},
        AttrCase{"double_21", "\x1b[21mX", 0, F, B, Underline::Double},
        AttrCase{"curly", "\x1b[4:3mX", 0, F, B, Underline::Curly},
        AttrCase{"dotted", "\x1b[4:4mX", 0, F, B, Underline::Dotted},
        AttrCase{"dashed", "\x1b[4:5mX", 0, F, B, Underline::Dashed},
        AttrCase{"underline_off", "\x1b[4:3m\x1b[24mX", 0, F, B, Underline::None},
        AttrCase{"fg16", "\x1b[31;42mX", 0, Color::indexed(1), Color::indexed(2), Underline::None},
        AttrCase{"bright", "\x1b[91;102mX", 0, Color::indexed(9), Color::indexed(10), Underline::None},
        AttrCase{"fg256", "\x1b[38;5;196mX", 0, Color::indexed(196), B, Underline::None},
        AttrCase{"fg_rgb", "\x1b[38;2;1;2;3mX", 0, Color::rgb(1, 2, 3), B, Underline::None},
        AttrCase{"fg_rgb_colon", "\x1b[38:2::1:2:3mX", 0, Color::rgb(1, 2, 3), B, Underline::None},
        AttrCase{"bg256_colon", "\x1b[48:5:17mX", 0, F, Color::indexed(17), Underline::None},
        AttrCase{"bad_index_ignored", "\x1b[38;5;300mX", 0, F, B, Underline::None},
        AttrCase{"reset", "\x1b[1;31;4m\x1b[mX", 0, F, B, Underline::None},
        AttrCase{"rgb_then_bold", "\x1b[38;2;9;9;9;1mX", BOLD, Color::rgb(9, 9, 9), B, Underline::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Terminal, UnderlineColourAndHyperlinkGoToTheSideTable) {
    Vt vt(2, 10);
    // L is printed while both the underline colour and the link are active. The link is then
    // closed by an empty address and the colour reset by 59, so N in column 1 has no extra entry
    // at all.
    vt.feed("\x1b[58;2;9;8;7m\x1b]8;id=a;http://x\x1b\\L\x1b]8;;\x1b\\\x1b[59mN");
    const CellExtra* e = vt.term.grid().row(0).extra(0);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->has_underline_color);
    EXPECT_EQ(e->underline_color, Color::rgb(9, 8, 7));
    // The cell holds a handle to the link, and the terminal resolves it to the address and id.
    ASSERT_NE(vt.term.hyperlink(e->link), nullptr);
    EXPECT_EQ(vt.term.hyperlink(e->link)->uri, "http://x");
    EXPECT_EQ(vt.term.hyperlink(e->link)->id, "a");
    EXPECT_EQ(vt.term.grid().row(0).extra(1), nullptr);
}

TEST(Terminal, WideCharacterCells) {
    Vt vt(2, 3);
    // Three columns hold the a and one wide character, so the second wide character goes to row 1.
    vt.feed("a\xe4\xb8\xad\xe6\x96\x87");
    EXPECT_TRUE(vt.cell(0, 1).has(WIDE));
    EXPECT_TRUE(vt.cell(0, 2).has(SPACER));
    EXPECT_TRUE(vt.term.grid().row(0).wrapped);
    EXPECT_TRUE(vt.cell(1, 0).has(WIDE));
    vt.feed("\r\nab\xe4\xb8\xad");
    // 2 rows: the screen scrolled; the wide character did not fit after "ab".
    EXPECT_TRUE(vt.cell(0, 2).has(LEADING_SPACER));
    // The flag sits on the row that runs on into the next one, also when that row ends in a filler
    // cell instead of text.
    EXPECT_TRUE(vt.term.grid().row(0).wrapped);
    EXPECT_EQ(vt.cell(1, 0).ch(), U'\u4e2d');
}

TEST(Terminal, ScrollingTheViewMarksThePointer) {
    Vt vt(2, 10);
    // Three lines on a two-row screen leave one row of history, which gives the view somewhere to
    // scroll.
    vt.feed("1\r\n2\r\n3");
    vt.term.scroll_display(1);
    EXPECT_NE(vt.rec->first<event::MouseCursorDirty>(), nullptr);
}

TEST(Terminal, EraseUsesTheBackgroundColour) {
    Vt vt(2, 4);
    vt.feed("\x1b[44m\x1b[2J");
    EXPECT_EQ(vt.cell(1, 3).bg_color(), Color::indexed(4));
    // A cell counts as blank by its content, even when erasing gave it a background colour.
    EXPECT_TRUE(vt.cell(1, 3).is_blank());
}

// ---- modes ----

struct ModeCase {
    const char* name;
    std::string input;
    // Bits that must all be on after the input. A bit in neither mask isn't checked.
    uint32_t set;
    // Bits that must all be off; 0 checks nothing.
    uint32_t clear;
};

class ModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTable, Flags) {
    const auto& c = GetParam();
    Vt vt(4, 10);
    vt.feed(c.input);
    EXPECT_EQ(vt.term.mode() & c.set, c.set);
    EXPECT_EQ(vt.term.mode() & c.clear, 0u);
}

// A later mouse tracking mode replaces the earlier one, but the three mouse encodings can be on
// together. Keyboard flags form a stack: after pushing 1 and 8, one pop brings back 1. In
// kitty_set 25 is 1 + 8 + 16, hence three flags. In kitty_or_andnot the value goes from 1 to 9 by
// adding 8, then to 8 by removing 1. Flags pushed on the main screen are not in force on the
// alternate one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeTable,
    ::testing::Values(
        ModeCase{"defaults", "", SHOW_CURSOR | LINE_WRAP | ALTERNATE_SCROLL, ALT_SCREEN | MOUSE_MODE | KITTY_KEYBOARD_PROTOCOL},
        ModeCase{"app_cursor", "\x1b[?1h", APP_CURSOR, 0},
        ModeCase{"bracketed_paste", "\x1b[?2004h", BRACKETED_PASTE, 0},
        ModeCase{"focus", "\x1b[?1004h", FOCUS_IN_OUT, 0},
        ModeCase{"mouse_last_wins", "\x1b[?1000h\x1b[?1002h", MOUSE_DRAG, MOUSE_REPORT_CLICK | MOUSE_MOTION},
        ModeCase{"mouse_motion", "\x1b[?1003h", MOUSE_MOTION, 0},
        ModeCase{"mouse_encodings", "\x1b[?1005;1006;1015h", UTF8_MOUSE | SGR_MOUSE | URXVT_MOUSE, 0},
        ModeCase{"alt_scroll_off", "\x1b[?1007l", 0, ALTERNATE_SCROLL},
        ModeCase{"alt_screen", "\x1b[?1049h", ALT_SCREEN, 0},
        ModeCase{"hide_cursor", "\x1b[?25l", 0, SHOW_CURSOR},
        ModeCase{"keypad", "\x1b=", APP_KEYPAD, 0},
        ModeCase{"kitty_push", "\x1b[>1u", DISAMBIGUATE_ESC_CODES, REPORT_ALL_KEYS_AS_ESC},
        ModeCase{"kitty_pop", "\x1b[>1u\x1b[>8u\x1b[<u", DISAMBIGUATE_ESC_CODES, REPORT_ALL_KEYS_AS_ESC},
        ModeCase{"kitty_set", "\x1b[=25;1u", DISAMBIGUATE_ESC_CODES | REPORT_ALL_KEYS_AS_ESC | REPORT_ASSOCIATED_TEXT, 0},
        ModeCase{"kitty_or_andnot", "\x1b[=1u\x1b[=8;2u\x1b[=1;3u", REPORT_ALL_KEYS_AS_ESC, DISAMBIGUATE_ESC_CODES},
        ModeCase{"kitty_per_screen", "\x1b[>1u\x1b[?1049h", ALT_SCREEN, KITTY_KEYBOARD_PROTOCOL},
        // What the pane sends after a prompt to undo what a program left on.
        ModeCase{"leftover_reset",
                 "\x1b[?1049h\x1b[?25l\x1b[?1003h\x1b[?1006h\x1b[?1004h\x1b[>31u"
                 "\x1b[?1049l\x1b[?25h\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1005l\x1b[?1004l\x1b[=0;1u",
                 SHOW_CURSOR, ALT_SCREEN | MOUSE_MODE | SGR_MOUSE | FOCUS_IN_OUT | KITTY_KEYBOARD_PROTOCOL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Terminal, CursorShapes) {
    Config cfg;
    // Differs from the styles requested below, so that the last check can tell a return to the
    // configured style from a leftover one.
    cfg.default_cursor = CursorStyle{CursorShape::Underline, false};
    Vt vt(2, 10, cfg);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(vt.term.cursor_style(), (CursorStyle{CursorShape::Underline, false}));
    vt.feed("\x1b[5 q");
    EXPECT_EQ(vt.term.cursor_style(), (CursorStyle{CursorShape::Beam, true}));
    // The style went from steady to blinking with this sequence, which the listener has to hear
    // about.
    ASSERT_NE(vt.rec->first<event::CursorBlinkingChange>(), nullptr);
    vt.feed("\x1b[2 q");
    EXPECT_EQ(vt.term.cursor_style(), (CursorStyle{CursorShape::Block, false}));
    vt.feed("\x1b[?25l");
    EXPECT_EQ(vt.term.cursor_style().shape, CursorShape::Hidden);
    vt.feed("\x1b[?25h\x1b[0 q");
    // Parameter 0 brings back the style from the configuration, here a steady underline.
    EXPECT_EQ(vt.term.cursor_style(), (CursorStyle{CursorShape::Underline, false}));
}

// ---- replies ----

struct ReplyCase {
    const char* name;
    std::string input;
    // All bytes written back, joined in order. An empty string means that the input must get no
    // answer.
    std::string reply;
};

// Keeps the raw bytes of a case out of the test listing.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, WrittenBack) {
    const auto& c = GetParam();
    Vt vt(24, 80);
    vt.feed(c.input);
    EXPECT_EQ(vt.rec->writes(), c.reply);
}

// Cursor reports are one-based. In cpr_origin the region starts at row 5 and origin mode is on, so
// "2;1" puts the cursor on screen row 6, and the report counts from the region's top again and
// says 2;1. Mode queries answer 1 for set, 2 for reset and 0 for a mode the terminal doesn't know,
// as with 9999. Requests for the title and for window changes get no answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyTable,
    ::testing::Values(
        ReplyCase{"da1", "\x1b[c", "\x1b[?6c"},
        ReplyCase{"da2", "\x1b[>c", "\x1b[>0;10;1c"},
        ReplyCase{"dsr_ok", "\x1b[5n", "\x1b[0n"},
        ReplyCase{"cpr", "\x1b[3;4H\x1b[6n", "\x1b[3;4R"},
        ReplyCase{"cpr_origin", "\x1b[5;10r\x1b[?6h\x1b[2;1H\x1b[6n", "\x1b[2;1R"},
        ReplyCase{"decrqm_set", "\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
        ReplyCase{"decrqm_reset", "\x1b[?1049$p", "\x1b[?1049;2$y"},
        ReplyCase{"decrqm_unknown", "\x1b[?9999$p", "\x1b[?9999;0$y"},
        ReplyCase{"decrqm_sync", "\x1b[?2026$p", "\x1b[?2026;2$y"},
        ReplyCase{"decrqm_ansi_insert", "\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
        ReplyCase{"kitty_query", "\x1b[>5u\x1b[?u", "\x1b[?5u"},
        ReplyCase{"title_report_refused", "\x1b]0;secret\x07\x1b[21t", ""},
        ReplyCase{"window_ops_refused", "\x1b[8;100;100t\x1b[2t\x1b[3;0;0t", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Terminal, WindowManipulationLeavesTheSize) {
    Vt vt(24, 80);
    // Asks for 10 rows by 10 columns. The grid keeps the size it was built with, while the size
    // queries tested further down are passed to the listener.
    vt.feed("\x1b[8;10;10t");
    EXPECT_EQ(vt.term.screen_lines(), 24);
    EXPECT_EQ(vt.term.columns(), 80);
}

// ---- events ----

TEST(Terminal, Events) {
    Vt vt(24, 80);
    vt.feed("\x07\x1b]2;my \x1b[31mtitle\x07\x1b]52;c;aGVsbG8=\x07");
    EXPECT_NE(vt.rec->first<event::Bell>(), nullptr);
    ASSERT_NE(vt.rec->first<event::Title>(), nullptr);
    // The ESC inside the title string ends it, so the colour sequence and the word after it don't
    // become part of the title.
    EXPECT_EQ(vt.rec->first<event::Title>()->text, "my ");
    ASSERT_NE(vt.rec->first<event::ClipboardStore>(), nullptr);
    EXPECT_EQ(vt.rec->first<event::ClipboardStore>()->text, "hello");
    EXPECT_EQ(vt.rec->first<event::ClipboardStore>()->kind, ClipboardKind::Clipboard);
}

TEST(Terminal, ClipboardLoadAndBadStores) {
    Vt vt(24, 80);
    // The second store is well-formed base64, but "/w==" decodes to the single byte 0xff, which
    // can't stand in UTF-8 text.
    vt.feed("\x1b]52;c;!!notbase64\x07\x1b]52;p;/w==\x07\x1b]52;c;?\x1b\\");
    EXPECT_EQ(vt.rec->first<event::ClipboardStore>(), nullptr);  // bad base64, then invalid UTF-8
    auto* load = vt.rec->first<event::ClipboardLoad>();
    ASSERT_NE(load, nullptr);
    // The event carries a function that builds the reply, so the listener can fetch the clipboard
    // text first and format it afterwards.
    EXPECT_EQ(load->format("hi"), "\x1b]52;c;aGk=\x1b\\");
}

TEST(Terminal, ColourAndSizeQueries) {
    Vt vt(24, 80);
    vt.feed("\x1b]4;1;?\x1b\\\x1b]11;?\x07\x1b[18t\x1b[14t");
    // These pointers go into the recorder's vector and hold only while no further event is added,
    // so nothing is fed after this.
    std::vector<const event::ColorRequest*> colours;
    for (auto& e : vt.rec->events) {
        if (auto* c = std::get_if<event::ColorRequest>(&e)) colours.push_back(c);
    }
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0]->index, 1);
    // Each 8-bit channel is widened to 16 bits by repeating its byte: 16 is 0x10 and becomes 1010.
    // The reply ends the way its query did, here with ESC and a backslash, below with BEL.
    EXPECT_EQ(colours[0]->format(Rgb{255, 0, 16}), "\x1b]4;1;rgb:ffff/0000/1010\x1b\\");
    // The default background has an index past the 256 palette entries.
    EXPECT_EQ(colours[1]->index, 257);
    EXPECT_EQ(colours[1]->format(Rgb{1, 2, 3}), "\x1b]11;rgb:0101/0202/0303\x07");
    std::vector<std::string> sizes;
    for (auto& e : vt.rec->events) {
        if (auto* s = std::get_if<event::TextAreaSizeRequest>(&e)) sizes.push_back(s->format(WindowSize{24, 80, 8, 16}));
    }
    // The first reply gives rows and columns, the second height and width in pixels: 24 rows of 16
    // make 384 and 80 columns of 8 make 640.
    EXPECT_EQ(sizes, (std::vector<std::string>{"\x1b[8;24;80t", "\x1b[4;384;640t"}));
}

TEST(Terminal, ResetAndExitEvents) {
    Vt vt(4, 10);
    // The full reset has to leave the alternate screen and clear bracketed paste in one step,
    // besides asking for the title to be reset.
    vt.feed("\x1b[?1049h\x1b[?2004habc\x1b"
            "c");
    EXPECT_NE(vt.rec->first<event::ResetTitle>(), nullptr);
    EXPECT_EQ(vt.term.mode() & (ALT_SCREEN | BRACKETED_PASTE), 0u);
    vt.term.exit();
    EXPECT_NE(vt.rec->first<event::Exit>(), nullptr);
}

// ---- history and viewport ----

TEST(Terminal, ScrollbackKeepsItsLimit) {
    Config cfg;
    cfg.scrollback = 5;
    Vt vt(3, 10, cfg);
    for (int i = 1; i <= 10; ++i) vt.feed(std::to_string(i) + (i < 10 ? "\r\n" : ""));
    EXPECT_EQ(vt.term.history_size(), 5);
    EXPECT_EQ(vt.term.full_text(), "3\n4\n5\n6\n7\n8\n9\n10");
    // Clears the history and leaves the three screen rows alone.
    vt.feed("\x1b[3J");
    EXPECT_EQ(vt.term.history_size(), 0);
    EXPECT_EQ(vt.term.full_text(), "8\n9\n10");
}

TEST(Terminal, ViewportFollowsItsTextWhileScrolledBack) {
    Vt vt(3, 10);
    for (int i = 0; i < 10; ++i) vt.feed("x\r\n");
    // The first two line breaks move the cursor down to the last row and the other eight each
    // scroll one row out.
    EXPECT_EQ(vt.term.history_size(), 8);
    vt.term.scroll_display(3);
    EXPECT_EQ(vt.term.display_offset(), 3);
    vt.feed("y\r\n");
    // The new row in history pushes the viewed text one row further back, so the offset grows from
    // 3 to 4 to keep the same text in view.
    EXPECT_EQ(vt.term.display_offset(), 4);
    vt.term.scroll_display(100);
    // Clamped to the size of the history, which is 9 by now.
    EXPECT_EQ(vt.term.display_offset(), 9);
    vt.term.scroll_to_bottom();
    EXPECT_EQ(vt.term.display_offset(), 0);
    vt.term.scroll_display(-5);
    EXPECT_EQ(vt.term.display_offset(), 0);
}

// Rows that scroll off the top of the screen go to history, also when the
// scroll region ends above the bottom row; other regions keep none.
struct HistoryCase {
    const char* name;
    int lines, cols;
    std::string input;
    // History and screen together. Blank rows at the bottom stay, unlike in Vt::screen:
    // deleted_lines expects "b\nc\n" for b, c and an empty row.
    std::string full;
    int history;
};

void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }

class HistoryTable : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryTable, FullText) {
    const auto& c = GetParam();
    Vt vt(c.lines, c.cols);
    vt.feed(c.input);
    EXPECT_EQ(vt.term.full_text(), c.full);
    // The text alone can't show where history ends and the screen begins.
    EXPECT_EQ(vt.term.history_size(), c.history);
}

// In region_from_top_su the region is the first three rows: a and b go to history, c moves up and
// two blank rows open above d. In region_below_top the b scrolls out at row 2 and is gone.
// Deleting the top line also loses its text, although it leaves from the first row, and so does
// scrolling on the alternate screen.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryTable,
    ::testing::Values(
        HistoryCase{"whole_screen", 3, 10, "a\r\nb\r\nc\r\nd", "a\nb\nc\nd", 1},
        HistoryCase{"region_from_top", 5, 10, "a\r\nb\r\nc\r\nd\r\ne\x1b[1;4r\x1b[4;1H\n", "a\nb\nc\nd\n\ne", 1},
        HistoryCase{"region_from_top_su", 5, 10, "a\r\nb\r\nc\r\nd\r\ne\x1b[1;3r\x1b[2S", "a\nb\nc\n\n\nd\ne", 2},
        HistoryCase{"region_below_top", 5, 10, "a\r\nb\r\nc\r\nd\r\ne\x1b[2;4r\x1b[4;1H\n", "a\nc\nd\n\ne", 0},
        HistoryCase{"deleted_lines", 3, 10, "a\r\nb\r\nc\x1b[1;1H\x1b[M", "b\nc\n", 0},
        HistoryCase{"alt_screen", 3, 10, "\x1b[?1049ha\r\nb\r\nc\r\nd\x1b[1;2r\x1b[2;1H\n", "c\n\nd", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Terminal, ProgressBarUnderARegionKeepsEveryLine) {
    // A program that pins a status line under a region from the top and
    // prints 60 lines above it: all 60 stay readable.
    Vt vt(10, 20);
    // Limits scrolling to rows 1 to 9, writes the status on row 10 and puts the cursor back on row
    // 9, where each line break then scrolls the region.
    vt.feed("\x1b[1;9r\x1b[10;1Hstatus\x1b[9;1H");
    for (int i = 0; i < 60; ++i) vt.feed("\r\nline " + std::to_string(i));
    std::string text = vt.term.full_text();
    for (int i = 0; i < 60; ++i) EXPECT_NE(text.find("line " + std::to_string(i) + "\n"), std::string::npos) << i;
    EXPECT_EQ(vt.screen().substr(vt.screen().rfind('\n') + 1), "status");
}

TEST(Terminal, AltScreenKeepsNoHistory) {
    Vt vt(3, 10);
    vt.feed("\x1b[?1049h");
    for (int i = 0; i < 10; ++i) vt.feed("x\r\n");
    EXPECT_EQ(vt.term.history_size(), 0);
    vt.feed("\x1b[?1049l");
    // Checked again after leaving, so that no row of the alternate screen has ended up in the main
    // screen's history.
    EXPECT_EQ(vt.term.history_size(), 0);
}

// ---- text extraction ----

TEST(Terminal, FullTextJoinsWrapsSkipsSpacersAndTabFill) {
    Vt vt(4, 6);
    // With six columns the first line wraps after f and is joined again. The wide character's
    // second cell adds no blank, the two spaces after x are trimmed, and the cells skipped by the
    // tab come back as one "\t".
    vt.feed("abcdefgh\r\n\xe4\xb8\xad x  \r\na\tb");
    EXPECT_EQ(vt.term.full_text(), "abcdefgh\n\xe4\xb8\xad x\na\tb");
}

TEST(Terminal, ClearedScreenAndHistoryLeaveNoText) {
    Vt vt(3, 10);
    vt.feed("1\r\n2\r\n3\r\n4\r\n5\x1b[H\x1b[2J\x1b[3J");
    std::string text = vt.term.full_text();
    // Blank rows still add their line breaks to the full text, so the check looks for any other
    // character instead of an empty string.
    EXPECT_EQ(text.find_first_not_of("\n"), std::string::npos) << text;
}

TEST(Terminal, ParametersAreClamped) {
    Vt vt(4, 10);
    vt.feed("\x1b[65535;65535H\x1b[65535@\x1b[65535P\x1b[65535L\x1b[65535M\x1b[65535S\x1b[65535T\x1bZ");
    // The first sequence is clamped to the bottom right corner. The oversized insert, delete and
    // scroll counts that follow must leave the cursor there.
    EXPECT_EQ(vt.term.cursor(), (Point{3, 9}));
    vt.feed("a\x1b[65535b");  // REP bounded
    EXPECT_EQ(vt.term.screen_lines(), 4);
}

}  // namespace
