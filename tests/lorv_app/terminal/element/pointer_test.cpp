// Pointer input on the grid through the window's real event path: the
// cell and side under the pointer, selections (Shift to extend, double
// click, drags past the pane's edge while the pointer is over something
// else), mouse reports with and without Shift, and copy on select.

#include "lorv_app/terminal/element/pointer.hpp"

#include "lorv_app/terminal/view/mouse_report.hpp"
#include "lorv_vt/modes.hpp"

#include "pane_fixture.hpp"

namespace {

using namespace element_testing;

TEST(PointerCell, ClampsToTheGridAndSplitsACellAtItsMiddle) {
    const el::GridGeometry g{10, 20, 10, 5, 8, 16};
    struct Case {
        Point at;
        el::PointerCell want;
    };
    const Case cases[] = {
        {{10 + 8 * 0.51f, 21}, {0, 0, lorv_vt::Side::Right}},
        {{10 + 4, 21}, {0, 0, lorv_vt::Side::Left}},  // exactly half way: left
        {{10 + 8 * 3.2f, 20 + 16 * 2.5f}, {3, 2, lorv_vt::Side::Left}},
        {{500, 500}, {9, 4, lorv_vt::Side::Left}},      // right of and below the grid
        {{0, 0}, {0, 0, lorv_vt::Side::Left}},          // left of and above it
    };
    for (const auto& c : cases) EXPECT_EQ(el::pointer_cell(g, c.at), c.want) << c.at.x << "," << c.at.y;
}

TEST(DragOvershoot, CountsLinesBeyondTheEdges) {
    el::PointerGrid grid;
    grid.geometry.line_height = 16;
    grid.bounds = {{0, 20}, {100, 80}};
    EXPECT_FLOAT_EQ(el::drag_overshoot(grid, 20 - 40), 2.5f);
    EXPECT_FLOAT_EQ(el::drag_overshoot(grid, 100 + 40), -2.5f);
    EXPECT_EQ(el::drag_overshoot(grid, 20), 0);
    EXPECT_EQ(el::drag_overshoot(grid, 100), 0);
}

class GridPointer : public GridElement {
protected:
    float cw() { return v().cell_width; }
    Point cell(float column, float row) { return {cw() * column, header + 20 * row + 10}; }
    void press(Point at, int clicks = 1, Modifiers mods = {}, MouseButton b = MouseButton::Left) {
        test_window().simulate(MouseDownEvent{b, at, mods, clicks, false});
        settle();
    }
    void release(Point at, Modifiers mods = {}, MouseButton b = MouseButton::Left) {
        test_window().simulate(MouseUpEvent{b, at, mods, 1});
        settle();
    }
    void drag(Point at, Modifiers mods = {}, MouseButton b = MouseButton::Left) {
        test_window().simulate(MouseMoveEvent{at, b, mods});
        settle();
    }
    std::string selected() { return v().terminal.term->lock()->selection_to_string(); }
    void program_sets(std::string_view seq, std::uint32_t bit) {
        peer.send({DaemonMsg::Output{bytes(seq)}});
        ASSERT_TRUE(eventually([&] { return (v().terminal.term->lock()->mode() & bit) != 0; }));
        settle();
    }
    std::string report(std::uint8_t code, std::uint32_t column, std::uint32_t row, bool pressed) {
        return tv::mouse_report(code, {}, column, row, pressed,
                                tv::mouse_encoding_from_mode(v().terminal.term->lock()->mode()));
    }
    static Modifiers shift() {
        Modifiers m;
        m.shift = true;
        return m;
    }
};

TEST_F(GridPointer, ShiftClickExtendsASelectionOrStartsOne) {
    output("alpha beta gamma", "gamma");
    press(cell(6.2f, 0), 1, shift());  // no selection yet: a new one from here
    drag(cell(9.8f, 0));
    release(cell(9.8f, 0));
    EXPECT_EQ(selected(), "beta");
    press(cell(15.8f, 0), 1, shift());  // moves only the end
    release(cell(15.8f, 0));
    EXPECT_EQ(selected(), "beta gamma");
}

TEST_F(GridPointer, DoubleClickSelectsTheWholeBracketedExpression) {
    output("x = f(a, (b)) + 1", "+ 1");
    press(cell(5.2f, 0));
    release(cell(5.2f, 0));
    press(cell(5.2f, 0), 2);
    release(cell(5.2f, 0));
    EXPECT_EQ(selected(), "(a, (b))");
    press(cell(0.2f, 0), 3);  // a third click takes the line
    release(cell(0.2f, 0));
    EXPECT_EQ(selected(), "x = f(a, (b)) + 1");
}

// The pane below a 50-pixel strip of other content.
class FramedPointer : public GridPointer {
protected:
    FramedPointer() { header = 50; }
};

TEST_F(FramedPointer, DraggingAboveThePaneOverOtherContentKeepsSelectingAndScrolls) {
    std::string many;
    for (int i = 0; i < 40; ++i) many += "\r\nrow" + std::to_string(i);
    output(many, "row39");
    press(cell(2.2f, 3));
    // Over the strip above the pane: 2.5 lines beyond the pane's top.
    drag({cw() * 1.2f, 50 - 2.5f * 20});
    EXPECT_FLOAT_EQ(v().drag_overshoot, 2.5f);
    ASSERT_TRUE(v().drag_side.has_value());
    const int first = v().terminal.term->lock()->display_offset();
    EXPECT_GT(first, 0) << "the first step runs at once";
    platform.advance_clock(std::chrono::milliseconds(50));
    platform.run_until_parked();
    EXPECT_GT(v().terminal.term->lock()->display_offset(), first);
    // Back inside: the auto-scroll stops; the selection reaches the pointer.
    drag(cell(4.2f, 1));
    EXPECT_FALSE(v().drag_side.has_value());
    const int held = v().terminal.term->lock()->display_offset();
    platform.advance_clock(std::chrono::milliseconds(200));
    platform.run_until_parked();
    EXPECT_EQ(v().terminal.term->lock()->display_offset(), held);
    release(cell(4.2f, 1));
    EXPECT_FALSE(v().dragging);
    EXPECT_NE(selected().find('\n'), std::string::npos) << selected();
}

TEST_F(GridPointer, ReportsGoToTheProgramUnlessShiftIsHeld) {
    output("$ ", "$");
    program_sets("\x1b[?1002h", lorv_vt::MOUSE_DRAG);
    press(cell(3.2f, 1));
    EXPECT_EQ(next_input(), report(tv::kButtonLeft, 3, 1, true));
    drag(cell(3.7f, 1));  // the same cell: nothing
    drag(cell(5.2f, 1));
    drag(cell(5.4f, 1));
    EXPECT_EQ(next_input(), report(tv::kButtonLeft + tv::kMotion, 5, 1, true));
    release(cell(5.4f, 1));
    EXPECT_EQ(next_input(), report(tv::kButtonLeft, 5, 1, false));
    press(cell(1.2f, 2), 1, {}, MouseButton::Right);
    EXPECT_EQ(next_input(), report(tv::kButtonRight, 1, 2, true));
    release(cell(1.2f, 2), {}, MouseButton::Right);
    EXPECT_EQ(next_input(), report(tv::kButtonRight, 1, 2, false));

    // With Shift the pointer selects and the program hears nothing.
    press(cell(0.2f, 0), 1, shift());
    drag(cell(1.8f, 0), shift());
    release(cell(1.8f, 0), shift());
    EXPECT_EQ(selected(), "$");
    auto x = *Keystroke::parse("x");
    x.key_char = "x";
    test_window().simulate(KeyDownEvent{x, false});
    settle();
    EXPECT_EQ(next_input(), "x");
}

TEST_F(GridPointer, CopyOnSelectCopiesWhenTheDragEnds) {
    output("copy me", "me");
    press(cell(0.2f, 0));
    drag(cell(3.8f, 0));
    release(cell(3.8f, 0));
    EXPECT_FALSE(platform.read_clipboard().has_value());
    auto c = *app.try_global<lorv_app::core::config::Config>();
    c.copy_on_select = true;
    app.set_global(c);
    press(cell(5.2f, 0));
    drag(cell(6.8f, 0));
    release(cell(6.8f, 0));
    ASSERT_TRUE(platform.read_clipboard().has_value());
    EXPECT_EQ(platform.read_clipboard()->text(), std::optional<std::string>("me"));
}

}  // namespace
