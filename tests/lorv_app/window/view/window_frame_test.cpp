// The frameless window's own title area: the move gesture's arming and
// disarming, the double click that maximises and restores, the window
// buttons and the resize bands at the edges, all through pointer events.

#include "root_fixture.hpp"

namespace {

using namespace root_testing;

// An empty stretch of the title area, away from tabs and buttons.
constexpr Point kTitle{500, 20};
constexpr Point kPanes{400, 300};

class WindowFrameTest : public RootWindowTest {};

TEST_F(WindowFrameTest, PressThenMoveOnTheTitleAreaMovesTheWindowOnce) {
    press(kTitle);
    move({510, 22}, MouseButton::Left);
    EXPECT_EQ(tw().system_moves(), 1);
    // The first movement disarmed it: more movement does not start another.
    move({520, 24}, MouseButton::Left);
    release({520, 24});
    EXPECT_EQ(tw().system_moves(), 1);
}

TEST_F(WindowFrameTest, TheGestureStaysDisarmedWhereItShould) {
    struct Case {
        const char* name;
        std::function<void(WindowFrameTest&)> steps;
    };
    const Case cases[] = {
        {"press and release without moving", [](WindowFrameTest& t) {
             t.press(kTitle);
             t.release(kTitle);
             t.move({505, 21});
         }},
        {"a right press", [](WindowFrameTest& t) {
             t.press(kTitle, MouseButton::Right);
             t.move({505, 21}, MouseButton::Right);
         }},
        {"a middle press", [](WindowFrameTest& t) {
             t.press(kTitle, MouseButton::Middle);
             t.move({505, 21}, MouseButton::Middle);
         }},
        {"a press outside after the press on the title", [](WindowFrameTest& t) {
             t.press(kTitle);
             t.press(kPanes);
             t.move({505, 21}, MouseButton::Left);
         }},
        {"a release outside", [](WindowFrameTest& t) {
             t.press(kTitle);
             t.release(kPanes);
             t.move({505, 21});
         }},
        {"a press on a window button", [](WindowFrameTest& t) {
             t.press({760 - 36, 20});
             t.move({700, 21}, MouseButton::Left);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = tw().system_moves();
        c.steps(*this);
        EXPECT_EQ(tw().system_moves(), before);
        release(kPanes);
    }
}

TEST_F(WindowFrameTest, DoubleClickOnTheTitleMaximisesAndRestores) {
    click(kTitle, 1);
    click(kTitle, 2);
    EXPECT_EQ(tw().double_clicks(), 1);
    EXPECT_TRUE(tw().is_maximized());
    click(kTitle, 1);
    click(kTitle, 2);
    EXPECT_FALSE(tw().is_maximized());
}

TEST_F(WindowFrameTest, WindowButtonsMinimiseMaximiseAndClose) {
    // From the right: close, maximise, minimise, 36 px each.
    click({800 - 18, 20});
    EXPECT_EQ(app.window(window_id), nullptr);
}

TEST_F(WindowFrameTest, MinimiseAndMaximiseButtons) {
    click({800 - 36 - 18, 20});
    EXPECT_TRUE(tw().is_maximized());
    // Maximised, the window has no resize bands and the button restores.
    click({800 - 36 - 18, 20});
    EXPECT_FALSE(tw().is_maximized());
    click({800 - 72 - 18, 20});
    EXPECT_TRUE(tw().is_minimized());
    EXPECT_EQ(tw().system_moves(), 0);
}

TEST_F(WindowFrameTest, EdgesShowAResizeCursorAndAPressThereMovesNothing) {
    const std::pair<Point, CursorStyle> cases[] = {
        {{400, 1}, CursorStyle::ResizeUpDown},
        {{400, 498}, CursorStyle::ResizeUpDown},
        {{1, 250}, CursorStyle::ResizeLeftRight},
        {{798, 250}, CursorStyle::ResizeLeftRight},
        {{2, 2}, CursorStyle::ResizeUpLeftDownRight},
        {{797, 497}, CursorStyle::ResizeUpLeftDownRight},
        {{797, 2}, CursorStyle::ResizeUpRightDownLeft},
        {{2, 497}, CursorStyle::ResizeUpRightDownLeft},
    };
    for (const auto& [at, cursor] : cases) {
        SCOPED_TRACE(testing::PrintToString(at.x) + "," + testing::PrintToString(at.y));
        move(at);
        EXPECT_EQ(tw().cursor(), cursor);
        press(at);
        move({at.x + 3, at.y + 3}, MouseButton::Left);
        release({at.x + 3, at.y + 3});
    }
    EXPECT_EQ(tw().system_moves(), 0);
    // Maximised, the window has no bands.
    tw().toggle_maximize();
    window().refresh();
    frame();
    move({400, 1});
    EXPECT_NE(tw().cursor(), CursorStyle::ResizeUpDown);
}

}  // namespace
