// The grid snapshot from a real emulator fed bytes: cursor records, the
// row above a fractional scroll, marks of search matches and links, and the
// rule that paint never waits for a busy lock when the last frame fits.

#include "grid_fixture.hpp"

#include <fmt/format.h>

#include <functional>
#include <future>
#include <thread>

namespace {

using namespace grid_testing;
using lorv_vt::Point;

TEST(GridSnapshot, CopiesTheVisibleCellsWithTheirText) {
    Grid g(3, 10);
    g.feed("ab\r\ne\xcc\x81x");
    auto s = g.snap(10, 3);
    ASSERT_EQ(g.cache.cells.size(), 30u);
    EXPECT_EQ(g.at(10, 0, 0).ch, U'a');
    EXPECT_EQ(g.at(10, 0, 1).ch, U'e');
    EXPECT_EQ(g.at(10, 0, 1).zerowidth, U"\u0301");
    std::string text;
    // The text is the base character followed by its combining marks, so the cell gives back the
    // same three bytes that were fed.
    el::push_cell(text, g.at(10, 0, 1));
    EXPECT_EQ(text, "e\xcc\x81");
    ASSERT_TRUE(s.cursor);
    EXPECT_EQ(s.cursor->line, 1);
    EXPECT_EQ(s.cursor->column, 2);
    EXPECT_EQ(s.history_size, 0u);
}

TEST(GridSnapshot, CellsTheGridDoesNotCoverStayBlank) {
    Grid g(2, 4);
    g.feed("abcd");
    // The layout asked for is 6 by 3 over a grid of 4 by 2, so columns 4 and 5 and the whole of
    // row 2 have no grid cell behind them.
    g.snap(6, 3);
    EXPECT_EQ(g.at(6, 3, 0).ch, U'd');
    for (auto [c, r] : {std::pair{4, 0}, {5, 0}, {0, 2}}) {
        const auto& cell = g.at(6, std::size_t(c), std::size_t(r));
        EXPECT_EQ(cell.ch, U' ');
        EXPECT_EQ(cell.fg.a, 0);
        EXPECT_EQ(cell.bg.a, 0);
        EXPECT_FALSE(cell.own_bg);
    }
}

TEST(GridSnapshot, ACursorOnTheRightHalfOfAWideCharacterSitsOnItsFirstColumn) {
    Grid g(2, 10);
    // The wide character fills columns 1 and 2 and leaves the cursor at 3. One step back puts it
    // on column 2, the spacer, and the record must name column 1 instead.
    g.feed("a\xe4\xbd\xa0\x1b[D");  // a, then a wide character; the cursor stepped back onto its right half
    auto s = g.snap(10, 2);
    ASSERT_TRUE(s.cursor);
    EXPECT_EQ(s.cursor->column, 1);
    EXPECT_TRUE(g.at(10, 2, 0).spacer);
}

TEST(GridSnapshot, NoCursorRecordWhenTheCursorIsOutOfView) {
    Grid g(3, 10);
    // Six lines in three rows leave 1 to 3 in the scrollback. Scrolling back by three shows
    // exactly those, and the cursor's line, holding 6, falls below the view.
    g.feed("1\r\n2\r\n3\r\n4\r\n5\r\n6");
    g.term.lock()->scroll_display(3);
    EXPECT_FALSE(g.snap(10, 3).cursor);
    g.term.lock()->scroll_to_bottom();
    g.feed("\x1b[1;9H");
    EXPECT_FALSE(g.snap(8, 3).cursor) << "column 8 is beyond an 8-column layout";
    EXPECT_TRUE(g.snap(10, 3).cursor);
}

// With the cursor hidden, a single inverse run of one or two cells passes for the program's own
// cursor, and the input method goes to its first column: 2 for X after ab, 1 for XY after a. A run
// of three cells, or two separate runs, does not qualify, and the real column 8 is used.
TEST(GridSnapshot, AProgramDrawingItsOwnCursorGetsTheInputMethodThere) {
    struct Case {
        const char* line;
        int ime;
    };
    // The real cursor ends at column 8 each time.
    for (const Case& c : {Case{"ab\x1b[7mX\x1b[0mcdefg", 2}, Case{"a\x1b[7mXY\x1b[0mcdefg", 1},
                          Case{"a\x1b[7mXYZ\x1b[0mcdef", 8}, Case{"\x1b[7mX\x1b[0ma\x1b[7mY\x1b[0mcdefg", 8}}) {
        Grid g(2, 12);
        g.feed("\x1b[?25l");
        g.feed(c.line);
        auto s = g.snap(12, 2);
        ASSERT_TRUE(s.cursor);
        EXPECT_TRUE(s.cursor->hidden);
        EXPECT_EQ(s.cursor->column, 8) << c.line;
        EXPECT_EQ(s.cursor->ime_column, c.ime) << c.line;
    }
}

TEST(GridSnapshot, CursorStylesFollowTheProgram) {
    struct Case {
        const char* seq;
        std::uint8_t style;
    };
    for (const Case& c : {Case{"\x1b[2 q", el::kCursorBlock}, Case{"\x1b[4 q", el::kCursorUnderline},
                          Case{"\x1b[6 q", el::kCursorBeam}}) {
        Grid g(2, 4);
        g.feed(c.seq);
        auto s = g.snap(4, 2);
        ASSERT_TRUE(s.cursor);
        // Adding one skips the escape byte, so a failure message shows readable text.
        EXPECT_EQ(s.cursor->style, c.style) << c.seq + 1;
    }
}

TEST(GridSnapshot, TheRowAboveShowsOnlyWhileAFractionIsScrolledAndALineExists) {
    Grid g(2, 4);
    g.feed("top\r\nmid\r\nbot");
    // Three lines in two rows push "top" to line -1, just above the view. It is there to be
    // copied, but without a scrolled fraction no part of it shows.
    EXPECT_FALSE(g.snap(4, 2, 0).row_above);
    auto s = g.snap(4, 2, 0.5f);
    ASSERT_TRUE(s.row_above);
    ASSERT_EQ(s.row_above->size(), 4u);
    EXPECT_EQ((*s.row_above)[0].ch, U't');
    g.term.lock()->scroll_display(1);  // at the top of the scrollback
    // The view now starts at "top", the oldest line, so nothing lies above it even with a fraction
    // scrolled.
    EXPECT_FALSE(g.snap(4, 2, 0.5f).row_above);
}

TEST(GridSnapshot, ASelectionOnTheRowAboveCounts) {
    Grid g(2, 4);
    g.feed("top\r\nmid\r\nbot");
    {
        // The guard ends with this block, because the snapshots below need the same lock.
        auto t = g.term.lock();
        // Line -1 is the row above the view. Running from the left side of column 0 to the right
        // side of column 1 selects both cells and leaves column 2 out.
        lorv_vt::Selection sel(lorv_vt::SelectionType::Simple, {-1, 0}, lorv_vt::Side::Left);
        sel.update({-1, 1}, lorv_vt::Side::Right);
        t->selection = sel;
    }
    EXPECT_FALSE(g.snap(4, 2, 0).any_selected);
    auto s = g.snap(4, 2, 0.25f);
    EXPECT_TRUE(s.any_selected);
    EXPECT_TRUE((*s.row_above)[1].selected);
    EXPECT_FALSE((*s.row_above)[2].selected);
}

TEST(GridSnapshot, SearchMarksSkipMatchesAboveAndSpanRows) {
    Grid g(4, 6);
    auto s = g.snap(6, 4);
    const std::vector<lorv_vt::Match> matches{
        {{-3, 0}, {-3, 2}},  // above the screen
        {{0, 4}, {2, 1}},    // three rows
        {{3, 0}, {3, 1}},    // the focused one
        {{9, 0}, {9, 1}},    // below
    };
    // The focused match is given by its index in the list, counted from zero: 2 is the one on row
    // 3. Match ends are inclusive, so {0, 4} to {2, 1} covers columns 4 and 5 of row 0, all of row
    // 1, and columns 0 and 1 of row 2.
    el::lay_marks(s, g.cache, 6, 4, &matches, 2, std::nullopt);
    EXPECT_TRUE(s.any_match);
    EXPECT_TRUE(s.current_match_visible);
    auto marked = [&](std::size_t row) {
        std::string out;
        for (std::size_t c = 0; c < 6; ++c) {
            const auto& cell = g.at(6, c, row);
            // The current match is tested first, so a cell carrying both marks reads as C.
            out += cell.current_match ? 'C' : cell.search_match ? 'm'
                                                                : '.';
        }
        return out;
    };
    EXPECT_EQ(marked(0), "....mm");
    EXPECT_EQ(marked(1), "mmmmmm");
    EXPECT_EQ(marked(2), "mm....");
    EXPECT_EQ(marked(3), "CC....");
}

TEST(GridSnapshot, AHoveredLinkIsUnderlinedInAFadedForegroundUnlessTheModifierIsHeld) {
    for (bool held : {false, true}) {
        Grid g(2, 8);
        g.feed("see url");
        auto s = g.snap(8, 2);
        el::lay_marks(s, g.cache, 8, 2, nullptr, std::nullopt, el::LinkHover{{0, 4}, {0, 6}, held});
        const auto& cell = g.at(8, 5, 0);
        EXPECT_TRUE(cell.link_underline);
        EXPECT_FALSE(g.at(8, 3, 0).link_underline);
        if (held) {
            EXPECT_FALSE(cell.underline_color);
        } else {
            ASSERT_TRUE(cell.underline_color);
            EXPECT_FLOAT_EQ(cell.underline_color->a, 0.45f * cell.fg.a);
        }
    }
}

TEST(GridSnapshot, ABusyLockRepaintsTheLastFrameUnlessTheSizeChanged) {
    Grid g(2, 4);
    g.feed("old");
    auto first = g.snap(4, 2);
    first.any_match = true;  // a mark the last frame laid
    // The cached path returns this stored frame, so any_match, set by hand above, shows later that
    // the result came from here.
    g.cache.last = first;
    std::promise<void> locked, release;
    // The reader takes the lock, reports it, and holds it until released. It writes "new" before
    // letting go, so whoever waited for the lock sees the new text.
    std::thread reader([&] {
        auto t = g.term.lock();
        locked.set_value();
        release.get_future().wait();
        lorv_vt::Processor p;
        p.advance(*t, std::string_view("\rnew"));
    });
    // Without this wait the snapshot could run before the reader has the lock, and would then find
    // it free.
    locked.get_future().wait();
    el::SnapshotSource source{};
    auto again = el::take_snapshot(g.term, g.inputs(4, 2), g.cache, &source);
    EXPECT_EQ(source, el::SnapshotSource::Cached);
    EXPECT_TRUE(again.any_match);
    EXPECT_EQ(g.at(4, 0, 0).ch, U'o');
    // A new size cannot use the old buffer: the frame waits for the reader.
    auto resized = std::async(std::launch::async, [&] { return el::take_snapshot(g.term, g.inputs(5, 2), g.cache, &source); });
    // The resized snapshot has to run on its own thread: called directly, it would wait for a lock
    // that is let go only after this line.
    release.set_value();
    resized.get();
    reader.join();
    // Reading source here is free of a race, since get() has already waited for the thread that
    // writes it.
    EXPECT_EQ(source, el::SnapshotSource::Rebuilt);
    EXPECT_EQ(g.at(5, 0, 0).ch, U'n');
}

// A snapshot keeps the rows whose grid cells did not change since the last
// one; after every kind of change it must equal a copy made from nothing.
TEST(GridSnapshot, KeptRowsMatchAFreshCopyAfterEveryChange) {
    constexpr std::size_t kCols = 8, kRows = 4;
    // Two buffers are compared through this text, so a cell field left out of it is not checked.
    // Combining marks count by number only, and -1 stands for no underline colour.
    auto describe = [](const std::vector<el::RenderCell>& cells) {
        std::string out;
        for (const auto& c : cells)
            out += fmt::format("{}+{}:{},{},{},{}|{}{}{}{}{}{}{} ", std::uint32_t(c.ch), c.zerowidth.size(), c.fg.h,
                               c.fg.l, c.bg.l, c.bg.a, c.own_bg, c.bold, c.selected, c.search_match, c.current_match,
                               c.link_underline, c.underline_color ? c.underline_color->a : -1.f);
        return out;
    };
    using Step = std::function<void(Grid&, el::GridSnapshot&)>;
    // The steps run in order on one grid and one cache, each starting from what the earlier ones
    // left, so moving one can change what the later ones test.
    const std::pair<const char*, Step> steps[] = {
        {"a key echoed", [](Grid& g, el::GridSnapshot&) { g.feed("a"); }},
        {"a new line", [](Grid& g, el::GridSnapshot&) { g.feed("\r\n\x1b[31mred\x1b[0m"); }},
        // The cursor goes back under "second": its row is always built again.
        {"a combining mark", [](Grid& g, el::GridSnapshot&) { g.feed("\x1b[1;1He\xcc\x81\x1b[2;7H"); }},
        // The cell stays as it was; only its side data changes.
        {"a second combining mark on the same cell",
         [](Grid& g, el::GridSnapshot&) { g.feed("\x1b[1;2H\xcc\x88\x1b[2;7H"); }},
        {"the palette", [](Grid& g, el::GridSnapshot&) { g.table[1] = 0x00CC00; }},
        {"the theme", [](Grid& g, el::GridSnapshot&) { g.colours.foreground = el::painting(0xEEEEEE); }},
        {"a search mark",
         [](Grid& g, el::GridSnapshot& s) {
             const std::vector<lorv_vt::Match> m{{{0, 0}, {0, 1}}};
             // Marks are written into the cached cells, not the grid. The next snapshot must
             // rebuild row 0 although the terminal did not change, or the marks would remain.
             el::lay_marks(s, g.cache, kCols, kRows, &m, std::nullopt, std::nullopt);
         }},
        {"the mark gone", [](Grid&, el::GridSnapshot&) {}},
        {"a hovered link",
         [](Grid& g, el::GridSnapshot& s) {
             el::lay_marks(s, g.cache, kCols, kRows, nullptr, std::nullopt, el::LinkHover{{0, 0}, {0, 2}, false});
         }},
        {"the link left", [](Grid&, el::GridSnapshot&) {}},
        {"a block cursor drawn into its cell, then moved",
         [](Grid& g, el::GridSnapshot& s) {
             ASSERT_TRUE(s.cursor);
             g.cache.cells[std::size_t(s.cursor->line) * kCols + std::size_t(s.cursor->column)].bg =
                 el::painting(0x00FF00);
             // This records which row was painted over. The cursor then moves to row 0, and
             // without the record the green cell could stay behind in a row whose grid cells are
             // unchanged.
             g.cache.cursor_row = s.cursor->line;
             g.feed("\x1b[H");
         }},
        {"a selection",
         [](Grid& g, el::GridSnapshot&) {
             auto t = g.term.lock();
             lorv_vt::Selection sel(lorv_vt::SelectionType::Simple, {1, 0}, lorv_vt::Side::Left);
             sel.update({1, 2}, lorv_vt::Side::Right);
             t->selection = sel;
         }},
        {"the selection cleared", [](Grid& g, el::GridSnapshot&) { g.term.lock()->selection.reset(); }},
        {"scrolled back a line",
         [](Grid& g, el::GridSnapshot&) {
             // From the last row, two line feeds push two lines into the scrollback. Scrolling
             // back by one then puts a different grid line on each screen row.
             g.feed("\x1b[4;1H\r\n\r\nmore");
             g.term.lock()->scroll_display(1);
         }},
    };
    Grid g(static_cast<int>(kRows), static_cast<int>(kCols));
    g.feed("first\r\nsecond");
    auto s = g.snap(kCols, kRows);
    for (const auto& [what, step] : steps) {
        step(g, s);
        s = g.snap(kCols, kRows);
        // An empty cache has no rows to keep, so this snapshot copies everything and serves as the
        // reference.
        el::SnapshotCache fresh;
        el::take_snapshot(g.term, g.inputs(kCols, kRows), fresh);
        EXPECT_EQ(describe(g.cache.cells), describe(fresh.cells)) << what;
    }
}

}  // namespace
