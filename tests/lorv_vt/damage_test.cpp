/*
 * Checks which screen rows a terminal reports as needing a repaint after one change. Each table
 * case prepares a small terminal, discards the damage so far, makes its change and compares the
 * next report, which must also clear the record. Rows are counted in the view, so once it is
 * scrolled back they differ from screen rows. The separate tests cover a history at its limit and
 * the very first report.
 */
#include "lorv_vt/damage.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "lorv_vt/vt_fixture.hpp"

namespace {

using namespace lorv_vt;
using lorv_vt_testing::Vt;

// A 5 x 10 terminal showing "a", "b", "c" with the cursor after "c", its
// damage taken; then one change, and the rows it reports.
struct DamageCase {
    const char* name;
    std::string setup;  // fed before the damage is first taken
    std::function<void(Vt&)> act;
    bool full;
    std::vector<int> rows;
};

// Found by googletest through the argument's namespace; failures then show the case name instead
// of raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamageTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageTable, RowsSinceTheLastReport) {
    const auto& c = GetParam();
    Vt vt(5, 10);
    vt.feed("a\r\nb\r\nc" + c.setup);
    (void)vt.term.take_damage();
    c.act(vt);
    Damage d = vt.term.take_damage();
    EXPECT_EQ(d.full, c.full);
    EXPECT_EQ(d.rows, c.rows);
    // Asking again reports nothing: the record was cleared.
    EXPECT_TRUE(vt.term.take_damage().empty());
}

// The lambda keeps its own copy of the bytes, because it runs long after the argument is gone.
auto feed(std::string bytes) {
    return [bytes](Vt& vt) { vt.feed(bytes); };
}

const std::vector<int> kAll{0, 1, 2, 3, 4};

// The cursor starts on row 2, and moving it damages both the row it leaves and the row it enters:
// "cursor_moves" gives 2 and 3. Cases about other rows therefore end with \x1b[3;2H, which puts it
// back where it was, so row 2 stays out of the report. Some literals are split because a hex
// escape would otherwise swallow a following c or e as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamageTable,
    ::testing::Values(
        DamageCase{"nothing", "", [](Vt&) {}, false, {}},
        DamageCase{"print", "", feed("x"), false, {2}},
        DamageCase{"print_wide_and_combining", "", feed("\xe4\xb8\xad"
                                                        "e\xcc\x81"),
                   false,
                   {2}},
        DamageCase{"cursor_moves", "", feed("\x1b[4;1H"), false, {2, 3}},
        DamageCase{"print_elsewhere", "", feed("\x1b[1;5Hx\x1b[3;2H"), false, {0}},
        DamageCase{"cursor_hidden", "", feed("\x1b[?25l"), false, {2}},
        DamageCase{"cursor_shape", "", feed("\x1b[5 q"), false, {2}},
        DamageCase{"insert_and_delete_chars", "", feed("\x1b[1;1H\x1b[@\x1b[2;1H\x1b[P\x1b[3;2H"), false, {0, 1}},
        DamageCase{"erase_chars_and_line", "", feed("\x1b[1;1H\x1b[X\x1b[2;1H\x1b[K\x1b[3;2H"), false, {0, 1}},
        DamageCase{"erase_below", "", feed("\x1b[J"), false, {2, 3, 4}},
        DamageCase{"erase_above", "", feed("\x1b[1J"), false, {0, 1, 2}},
        DamageCase{"clear", "", feed("\x1b[2J"), false, kAll},
        DamageCase{"scroll_whole_screen", "", feed("\r\n\r\n\r\n"), false, kAll},
        DamageCase{"scroll_region", "\x1b[2;3r\x1b[3;2H", feed("\n"), false, {1, 2}},
        DamageCase{"reverse_index", "\x1b[1;1H", feed("\x1bM"), false, kAll},
        DamageCase{"insert_lines", "", feed("\x1b[L"), false, {2, 3, 4}},
        DamageCase{"delete_lines", "\x1b[2;1H", feed("\x1b[M"), false, {1, 2, 3, 4}},
        DamageCase{"alignment_test", "", feed("\x1b#8"), true, kAll},
        DamageCase{"alt_screen_enter", "", feed("\x1b[?1049h"), true, kAll},
        DamageCase{"alt_screen_leave", "\x1b[?1049h", feed("\x1b[?1049l"), true, kAll},
        DamageCase{"resize", "", [](Vt& vt) { vt.term.resize(4, 10); }, true, {0, 1, 2, 3}},
        DamageCase{"reset", "", feed("\x1b"
                                     "c"),
                   true, kAll},
        DamageCase{"view_scrolled", "\r\n\r\n\r\n", [](Vt& vt) { vt.term.scroll_display(1); }, true, kAll},
        DamageCase{"view_already_at_the_top", "", [](Vt& vt) { vt.term.scroll_display(1); }, false, {}},
        DamageCase{"history_cleared_under_the_view", "\r\n\r\n\r\n",
                   [](Vt& vt) {
                       // Three line feeds from row 2 scroll the screen once, so there is just one
                       // history line to scroll into.
                       vt.term.scroll_display(2);
                       (void)vt.term.take_damage();
                       vt.feed("\x1b[3J");
                   },
                   true, kAll},
        // Scrolled back by 2: the screen's top row shows as row 2.
        DamageCase{"print_while_scrolled_back", "\r\n\r\n\r\n\r\n\r\n", [](Vt& vt) {
                       // Five line feeds leave three history lines and the cursor on row 4, which
                       // is out of view at this offset. Its move therefore adds no row.
                       vt.term.scroll_display(2);
                       (void)vt.term.take_damage();
                       vt.feed("\x1b[1;1Hx");
                   },
                   false,
                   {2}},
        // A new line while scrolled back by 3: the view follows its text;
        // of the screen rows only the one still in view is repainted.
        DamageCase{"output_scrolls_under_a_scrolled_view", "\r\n\r\n\r\n\r\n\r\n", [](Vt& vt) {
                       // The view starts at the oldest of three history lines, with screen rows 0
                       // and 1 as its last two. The line feed adds a fourth, the offset grows to
                       // 4, and screen row 0 lands on view row 4.
                       vt.term.scroll_display(3);
                       (void)vt.term.take_damage();
                       vt.feed("\r\n");
                   },
                   false,
                   {4}},
        DamageCase{"selection_made", "", [](Vt& vt) {
                       // No bytes are fed: setting the selection must be enough to damage the rows
                       // it covers.
                       vt.term.selection = Selection(SelectionType::Simple, {0, 0}, Side::Left);
                       vt.term.selection->update({1, 3}, Side::Right);
                   },
                   false,
                   {0, 1}},
        DamageCase{"selection_cleared", "", [](Vt& vt) {
                       vt.term.selection = Selection(SelectionType::Lines, {4, 0}, Side::Left);
                       (void)vt.term.take_damage();
                       // The row has to be repainted to lose its highlight, though its text is
                       // unchanged.
                       vt.term.selection.reset();
                   },
                   false,
                   {4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Damage, ViewAtTheOldestLineOfAFullHistoryMovesWhole) {
    // New lines push the oldest out: the view cannot follow its text.
    Config cfg;
    cfg.scrollback = 3;
    Vt vt(3, 10, cfg);
    vt.feed("1\r\n2\r\n3\r\n4\r\n5\r\n6");
    ASSERT_EQ(vt.term.history_size(), 3);
    vt.term.scroll_to(3);
    (void)vt.term.take_damage();
    vt.feed("\r\n7");
    EXPECT_TRUE(vt.term.take_damage().full);
    // One line down from the top it can.
    vt.term.scroll_to(2);
    (void)vt.term.take_damage();
    vt.feed("\r\n8");
    EXPECT_EQ(vt.term.display_offset(), 3);
    EXPECT_FALSE(vt.term.take_damage().full);
}

TEST(Damage, FirstReportIsFull) {
    Vt vt(3, 10);
    Damage d = vt.term.take_damage();
    EXPECT_TRUE(d.full);
    // A full report lists the rows as well.
    EXPECT_EQ(d.rows, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(vt.term.take_damage().full);
}

}  // namespace
