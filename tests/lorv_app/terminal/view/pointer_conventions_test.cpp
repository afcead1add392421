// The pane's wheel and selection as a Linux terminal's: one wheel report a
// notch, the primary selection set by selecting and pasted by the middle
// button, and Shift with the page keys moving through the scrollback.

#include <functional>

#include "view_fixture.hpp"

namespace {

using namespace view_testing;

constexpr const char* kUp = "\x1b[<64;1;1M";
constexpr const char* kDown = "\x1b[<65;1;1M";

// Input messages up to the one that reads `last`, which is included.
std::vector<std::string> inputs_until(const std::string& last, const std::function<std::string()>& next) {
    std::vector<std::string> got;
    while (got.size() < 32) {
        got.push_back(next());
        if (got.back() == last || got.back() == "<none>") break;
    }
    return got;
}

struct WheelCase {
    const char* name;
    ScrollDelta delta;  // a pixel delta counts in lines of the pane's cell height
    std::vector<std::string> reports;
};

TEST_F(TerminalViewTest, AProgramThatReportsTheMouseGetsOneWheelReportANotch) {
    program_sets("\x1b[?1000h\x1b[?1006h", lorv_vt::SGR_MOUSE);
    const float ch = v().cell_height;
    const std::vector<WheelCase> cases = {
        {"a notch of three lines", {ScrollDelta::Unit::Lines, {0, 3}, 3}, {kUp}},
        {"two notches down", {ScrollDelta::Unit::Lines, {0, -6}, 3}, {kDown, kDown}},
        {"a notch of one line", {ScrollDelta::Unit::Lines, {0, 1}, 1}, {kUp}},
        {"an eighth of a notch, eight times", {ScrollDelta::Unit::Lines, {0, 3.f / 8}, 3}, {kUp}},
        {"a line and a half of pixels", {ScrollDelta::Unit::Pixels, {0, ch * 1.5f}}, {kUp}},
        {"the other half line", {ScrollDelta::Unit::Pixels, {0, ch * 0.5f}}, {kUp}},
        {"three lines of pixels", {ScrollDelta::Unit::Pixels, {0, -ch * 3}}, {kDown, kDown, kDown}},
    };
    for (const auto& c : cases) {
        const int events = std::string_view(c.name).starts_with("an eighth") ? 8 : 1;
        for (int i = 0; i < events; ++i) test_window().simulate(ScrollWheelEvent{{5, 5}, c.delta, {}});
        settle();
        // A typed key after the wheel shows where its reports end.
        key("x", "x");
        auto expected = c.reports;
        expected.push_back("x");
        EXPECT_EQ(inputs_until("x", [&] { return next_input(); }), expected) << c.name;
    }
}

TEST_F(TerminalViewTest, AlternateScrollStillMovesTheProgramByLines) {
    program_sets("\x1b[?1049h", lorv_vt::ALT_SCREEN);
    test_window().simulate(ScrollWheelEvent{{5, 5}, ScrollDelta{ScrollDelta::Unit::Lines, {0, 3}, 3}, {}});
    settle();
    EXPECT_EQ(next_input(), "\x1b[A\x1b[A\x1b[A");
}

TEST_F(TerminalViewTest, SelectingSetsThePrimarySelectionAndTheMiddleButtonPastesIt) {
    output("hello world");
    ASSERT_TRUE(eventually([&] { return v().terminal.term->lock()->cursor().col == 11; }));
    const float cw = v().cell_width, ch = v().cell_height;
    auto drag = [&](float from, float to) {
        test_window().simulate(MouseDownEvent{MouseButton::Left, {cw * from + 1, ch / 2}, {}, 1, false});
        test_window().simulate(MouseMoveEvent{{cw * to + 1, ch / 2}, MouseButton::Left, {}});
        test_window().simulate(MouseUpEvent{MouseButton::Left, {cw * to + 1, ch / 2}, {}, 1});
        settle();
    };
    drag(0, 4.9f);
    EXPECT_EQ(platform.read_primary_selection(), "hello");
    // The clipboard is the user's to set.
    EXPECT_FALSE(platform.read_clipboard());
    // A click selects nothing and leaves the primary selection as it was.
    drag(8, 8);
    EXPECT_EQ(platform.read_primary_selection(), "hello");

    const auto middle = [&](Modifiers mods) {
        test_window().simulate(MouseDownEvent{MouseButton::Middle, {cw * 2 + 1, ch / 2}, mods, 1, false});
        test_window().simulate(MouseUpEvent{MouseButton::Middle, {cw * 2 + 1, ch / 2}, mods, 1});
        settle();
    };
    middle({});
    EXPECT_EQ(next_input(), "hello");
    program_sets("\x1b[?2004h", lorv_vt::BRACKETED_PASTE);
    platform.write_primary_selection("from\nelsewhere");
    middle({});
    EXPECT_EQ(next_input(), "\x1b[200~from\nelsewhere\x1b[201~");
    // A program that reports the mouse gets the middle button; with Shift
    // the pane pastes.
    program_sets("\x1b[?1000h\x1b[?1006h", lorv_vt::SGR_MOUSE);
    middle({});
    EXPECT_EQ(next_input(), "\x1b[<1;3;1M");
    EXPECT_EQ(next_input(), "\x1b[<1;3;1m");
    Modifiers shift;
    shift.shift = true;
    middle(shift);
    EXPECT_EQ(next_input(), "\x1b[200~from\nelsewhere\x1b[201~");

    key("ctrl-shift-a");
    ASSERT_TRUE(platform.read_primary_selection());
    EXPECT_TRUE(platform.read_primary_selection()->starts_with("hello world")) << *platform.read_primary_selection();
}

TEST_F(TerminalViewTest, ShiftWithThePageKeysMovesThroughTheScrollbackOfTheMainScreen) {
    std::string many;
    for (int i = 0; i < 80; ++i) many += "line\r\n";
    output(many);
    ASSERT_TRUE(eventually([&] { return v().terminal.term->lock()->history_size() > 40; }));
    const auto offset = [&] { return v().terminal.term->lock()->display_offset(); };
    const int page = v().terminal.term->lock()->screen_lines();
    const int history = v().terminal.term->lock()->history_size();
    key("shift-pageup");
    EXPECT_EQ(offset(), page);
    key("shift-home");
    EXPECT_EQ(offset(), history);
    key("shift-pagedown");
    EXPECT_EQ(offset(), history - page);
    key("shift-end");
    EXPECT_EQ(offset(), 0);
    // In the alternate screen the program has the keys; none went to it before.
    program_sets("\x1b[?1049h", lorv_vt::ALT_SCREEN);
    key("shift-pageup");
    EXPECT_EQ(next_input(), "\x1b[5;2~");
    key("shift-end");
    EXPECT_EQ(next_input(), "\x1b[1;2F");
    EXPECT_EQ(offset(), 0);
}

}  // namespace
