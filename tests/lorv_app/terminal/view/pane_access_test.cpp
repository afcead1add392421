// A pane's text as a screen reader reads it: history and screen rows, the
// caret at the cursor (the prompt's blank after it kept), the selection,
// and nothing below the last written row.

#include "lorv_app/terminal/view/pane_access.hpp"
#include "lorv_vt/processor.hpp"

#include <gtest/gtest.h>

namespace lorv_app::terminal::view {
namespace {

TEST(PaneText, RowsCaretAndSelection) {
    lorv_vt::Terminal term(5, 20, lorv_vt::Config{.scrollback = 50}, nullptr);
    lorv_vt::Processor parser;
    parser.advance(term, "$ ls\r\nnotes.txt\r\n$ ");
    PaneText t = pane_text(term, 100);
    // The empty rows under the prompt are not text; the prompt's blank is.
    EXPECT_EQ(t.text, "$ ls\nnotes.txt\n$ ");
    EXPECT_EQ(t.caret, static_cast<int>(t.text.size()));

    term.selection = lorv_vt::Selection(lorv_vt::SelectionType::Simple, {1, 0}, lorv_vt::Side::Left);
    term.selection->update({1, 4}, lorv_vt::Side::Right);
    t = pane_text(term, 100);
    ASSERT_TRUE(t.selection);
    EXPECT_EQ(t.text.substr(static_cast<std::size_t>(t.selection->first),
                            static_cast<std::size_t>(t.selection->second - t.selection->first)),
              "notes");
}

TEST(PaneText, HistoryComesFirstUpToItsLimit) {
    lorv_vt::Terminal term(3, 10, lorv_vt::Config{.scrollback = 50}, nullptr);
    lorv_vt::Processor parser;
    parser.advance(term, "1\r\n2\r\n3\r\n4\r\n5\r\n$ ");
    EXPECT_EQ(pane_text(term, 100).text, "1\n2\n3\n4\n5\n$ ");
    EXPECT_EQ(pane_text(term, 1).text, "3\n4\n5\n$ ");
    EXPECT_EQ(pane_text(term, 0).text, "4\n5\n$ ");
}

}  // namespace
}  // namespace lorv_app::terminal::view
