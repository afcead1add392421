// The grid element inside a real pane view on the test platform, fed
// output over a socket pair: the cursor in each focus and blink state,
// composed text, the bell, a fractional scroll, and no frame for output
// that changes nothing on screen.

#include "lorv_app/terminal/grid/element.hpp"

#include "lorv_kit/theme.hpp"

#include "pane_fixture.hpp"

namespace {

using namespace element_testing;

TEST_F(GridElement, LayoutFitsWholeCellsAndResizesThePane) {
    EXPECT_EQ(v().cell_height, 20);
    EXPECT_GT(v().cell_width, 8);
    EXPECT_EQ(v().terminal.last_rows, 10u);
    EXPECT_EQ(v().terminal.last_cols, std::size_t((400 - tv::TerminalView::kScrollbarWidth) / v().cell_width));
    std::optional<protocol::WinSize> sent;
    while (auto m = peer.next_client_msg(2s))
        if (auto* r = std::get_if<ClientMsg::Resize>(&m->msg)) sent = r->size;
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->rows, 10);
    EXPECT_EQ(sent->cols, v().terminal.last_cols);
}

TEST_F(GridElement, TheBlockCursorIsTheCellInTheCursorColour) {
    output("$ ", "$");
    const auto caret = lorv::kit::Theme::of(app).color(lorv::kit::Slot::Caret);
    EXPECT_TRUE(has(at_cursor(2) + n(v().cell_width) + "x20 bg=" + to_string(caret))) << fmt::format("{}", fmt::join(lines(), "\n"));
    // The blink phase hides it; unfocused it is a hollow box.
    v().cursor_blink_visible = false;
    redraw();
    EXPECT_FALSE(has(at_cursor(2)));
    window().blur();
    settle();
    EXPECT_TRUE(has(at_cursor(2) + n(v().cell_width) + "x20 border=1,1,1,1"));
}

// Rows of blanks draw nothing and are passed by; blanks with a background
// or a line of their own, the rows between the blank ones and the block
// cursor on a blank row are drawn as ever.
TEST_F(GridElement, RowsOfBlanksArePassedByAndEverythingElseIsDrawn) {
    output("\x1b[41m   \x1b[0m\r\n\r\n\x1b[4m  \x1b[0mab\r\n\r\n\r\n", "ab");
    const auto all = fmt::format("{}", fmt::join(lines(), "\n"));
    const float cw = v().cell_width;
    EXPECT_TRUE(has("quad 0,0 " + n(3 * cw) + "x20 bg=")) << all;
    EXPECT_TRUE(has("\"ab\"")) << all;
    EXPECT_TRUE(has("underline 0,")) << all;
    const auto caret = lorv::kit::Theme::of(app).color(lorv::kit::Slot::Caret);
    EXPECT_TRUE(has("quad 0,100 " + n(cw) + "x20 bg=" + to_string(caret))) << all;
    // Typed on: the repaint draws what a whole frame draws.
    output("x", "x");
    const auto repainted = lines();
    redraw();
    EXPECT_EQ(lines(), repainted);
}

TEST_F(GridElement, BeamAndUnderlineCursorsHaveTheirThickness) {
    output("\x1b[6 q$ ", "$");
    const float beam = std::clamp(v().cell_width * 0.15f, 1.f, 3.f);
    EXPECT_TRUE(has(at_cursor(2) + n(beam) + "x20"));
    // The screen already shows "$", so wait for the new shape itself.
    peer.send({DaemonMsg::Output{bytes("\x1b[4 q")}});
    const std::string underline = "quad " + n(2 * v().cell_width) + ",17.6 " + n(v().cell_width) + "x2.4";
    EXPECT_TRUE(eventually([&] {
        redraw();
        return has(underline);
    }));
}

TEST_F(GridElement, ComposedTextIsDrawnAtTheCursorUnderlined) {
    output("$ ", "$");
    v().marked_text = "ni";
    redraw();
    EXPECT_TRUE(has("\"ni\""));
    EXPECT_TRUE(has("underline " + n(2 * v().cell_width) + ","));
}

TEST_F(GridElement, TheBellCoversTheWholeElement) {
    v().bell_flash = true;
    redraw();
    const auto fg = lorv::kit::Theme::of(app).color(lorv::kit::Slot::Foreground);
    EXPECT_TRUE(has("quad 0,0 400x200 bg=" + to_string(fg.with_alpha(0.12f))));
}

TEST_F(GridElement, AFractionOfALineShowsTheRowAbove) {
    std::string many;
    for (int i = 0; i < 30; ++i) many += "L" + std::to_string(i) + "\r\n";
    output(many, "L29");
    v().terminal.term->lock()->scroll_display(5);
    v().scroll_fraction = 0.5f;
    redraw();
    // The screen's top row starts half a line down; the line above it
    // shows in the half line above.
    EXPECT_TRUE(has("\"L15\""));
    EXPECT_TRUE(has("\"L16\""));
    auto y_of = [&](std::string_view text) {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) return std::stof(l.substr(l.find(',') + 1));
        return -1000.f;
    };
    // Half a line down: the baseline of the top row moves by 10 of its 20 pixels.
    EXPECT_FLOAT_EQ(y_of("\"L16\"") - y_of("\"L15\""), 20);
    EXPECT_LT(y_of("\"L15\""), 10);
}

TEST_F(GridElement, OutputThatChangesNothingOnScreenDrawsNoFrame) {
    output("$ ", "$");
    const auto before = window().frames_drawn();
    peer.send({DaemonMsg::Output{bytes("\x1b[?2004h")}});
    ASSERT_TRUE(eventually([&] {
        settle();
        return (v().terminal.term->lock()->mode() & lorv_vt::BRACKETED_PASTE) != 0;
    }));
    settle();
    EXPECT_EQ(window().frames_drawn(), before);
    output("x", "$ x");
    EXPECT_GT(window().frames_drawn(), before);
}

class FramedGrid : public GridElement {
protected:
    FramedGrid() { header = 20; }
};

TEST_F(FramedGrid, OutputOnAStillScreenRepaintsTheGridAlone) {
    output("$ ", "$");
    const int renders = *framed_renders;
    const auto frames = window().frames_drawn();
    output("echo", "$ echo");
    EXPECT_GT(window().frames_drawn(), frames);
    EXPECT_EQ(*framed_renders, renders) << "the window around the grid was built again";
    // What the repaint left is what a whole frame draws.
    const auto repainted = lines();
    redraw();
    EXPECT_EQ(lines(), repainted);
    EXPECT_EQ(*framed_renders, renders + 1);
}

// A repaint of the grid alone takes the theme the last whole frame read, but
// the colours a program sets between whole frames show in it at once.
TEST_F(FramedGrid, AColourTheProgramSetsShowsInTheRepaintOfTheGridAlone) {
    output("$ \x1b[38;5;100mX\x1b[0m", "$ X");
    const int renders = *framed_renders;
    const auto before = lines();
    output("\x1b]4;100;rgb:12/34/56\x07\x1b[38;5;100mY\x1b[0m", "$ XY");
    EXPECT_EQ(*framed_renders, renders) << "the window around the grid was built again";
    const auto repainted = lines();
    EXPECT_NE(repainted, before);
    redraw();
    EXPECT_EQ(lines(), repainted);
}

TEST_F(FramedGrid, OutputThatScrollsIntoTheHistoryDrawsTheWholePane) {
    output("$ ", "$");
    const int renders = *framed_renders;
    std::string many;
    for (int i = 0; i < 40; ++i) many += "\r\nline " + std::to_string(i);
    output(many, "line 39");
    // The scroll bar now has history to show: a whole frame.
    EXPECT_GT(*framed_renders, renders);
    const auto drawn = lines();
    redraw();
    EXPECT_EQ(lines(), drawn);
}

}  // namespace
