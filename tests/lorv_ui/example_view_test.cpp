// The example view driven end to end on the test platform.

#include "lorv_ui/example/example_view.hpp"
#include "lorv_ui/recording_painter.hpp"
#include "lorv_ui/test_platform.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace lorv::ui::example {
namespace {

using namespace std::chrono_literals;

// Opens the example window on a fake platform, feeds it real input events and checks what follows
// in the view's state, the recorded scene and the platform's own records. SetUp opens the view and
// drains pending work, so a test starts with a drawn frame. The mouse, click and key helpers each
// run the platform until it is idle, so the next assertion sees the listeners' effects and the new
// frame. Positions come from the chip bounds of the latest frame and go stale once tabs change.
class Example : public ::testing::Test {
protected:
    // Declared before app, which is built on it; members are destroyed in reverse order, so the
    // platform outlives the App.
    TestPlatform platform;
    App app{platform};
    Opened opened;

    void SetUp() override {
        opened = open_example(app);
        platform.run_until_parked();
    }
    Window& window() { return *app.window(opened.window); }
    TestWindow& tw() { return platform.window(0); }
    const ExampleView& view() { return *opened.view.read(app); }
    // Turns the last scene into one line of text per drawn item, in paint order, so comparing two
    // find positions also compares stacking.
    std::string scene() {
        std::string out;
        for (auto& l : record(window().last_scene())) out += l + "\n";
        return out;
    }
    void mouse(const InputEvent& e) {
        tw().simulate(e);
        platform.run_until_parked();
    }
    // The count travels in both events: a double click is one press and release with count 2, not
    // two pairs.
    void click(Point p, int count = 1) {
        mouse(MouseDownEvent{MouseButton::Left, p, {}, count, false});
        mouse(MouseUpEvent{MouseButton::Left, p, {}, count});
    }
    // The stroke must parse, since the result is dereferenced unchecked. The text is what the key
    // would type; shortcuts leave it empty.
    void key(const char* stroke, std::optional<std::string> text = std::nullopt) {
        auto ks = *Keystroke::parse(stroke);
        ks.key_char = std::move(text);
        tw().simulate(KeyDownEvent{ks, false});
        platform.run_until_parked();
    }
    std::size_t tab_count() { return opened.view.read(app)->tabs.read(app)->names.size(); }
};

TEST_F(Example, DrawsTheStripSidebarCardAndEditor) {
    std::string s = scene();
    EXPECT_NE(s.find("\"shell\""), std::string::npos);
    EXPECT_NE(s.find("\"SESSIONS\""), std::string::npos);
    EXPECT_NE(s.find("icon "), std::string::npos);
    EXPECT_NE(s.find("image "), std::string::npos);
    EXPECT_NE(s.find("linear(90deg"), std::string::npos);
    EXPECT_NE(s.find("shadow "), std::string::npos);
    EXPECT_NE(s.find("path "), std::string::npos);
    EXPECT_NE(s.find("…"), std::string::npos);
    // One corner differs from the other three, so the four radii must reach the painter
    // separately.
    EXPECT_NE(s.find("radii=12,12,2,12"), std::string::npos);
    EXPECT_EQ(view().chip_bounds.size(), 3u);
    EXPECT_GT(view().chip_bounds[1].size.width, 0);
}

TEST_F(Example, KeysAndButtonsAddTabsThroughActionsAndEvents) {
    // The model starts with three tabs, so one added through the key binding makes four and raises
    // a single event.
    key("ctrl-shift-t");
    EXPECT_EQ(tab_count(), 4u);
    EXPECT_EQ(view().events_seen, 1);
    Bounds chip = view().chip_bounds[0];
    // The plus button sits right after the last chip.
    click({view().chip_bounds.back().right() + 22, chip.center().y});
    EXPECT_EQ(tab_count(), 5u);
    // The close button appears on hover and closes its own tab only.
    mouse(MouseMoveEvent{view().chip_bounds[0].center(), std::nullopt, {}});
    Bounds c0 = view().chip_bounds[0];
    // A point 18 left of the chip's right edge and 15 below its top; the hover just before is what
    // puts the button there.
    click({c0.right() - 18, c0.top() + 15});
    EXPECT_EQ(tab_count(), 4u);
    // Three tabs became four, then five, then four again; the last log entry must carry the count
    // after the close.
    EXPECT_EQ(view().log.back(), "tabs:4");
}

TEST_F(Example, DraggingAChipOntoAnotherMovesIt) {
    // Copied by value before the drag, because later frames may rewrite the view's list of bounds.
    Bounds a = view().chip_bounds[0], c = view().chip_bounds[2];
    mouse(MouseDownEvent{MouseButton::Left, a.center(), {}, 1, false});
    // The press alone starts no drag; this move of 30 is far enough to begin one.
    mouse(MouseMoveEvent{{a.center().x + 30, a.center().y}, MouseButton::Left, {}});
    EXPECT_TRUE(app.has_active_drag());
    mouse(MouseMoveEvent{c.center(), MouseButton::Left, {}});
    mouse(MouseUpEvent{MouseButton::Left, c.center(), {}, 1});
    auto names = opened.view.read(app)->tabs.read(app)->names;
    // The first tab leaves its place and lands at the last: shell, build, logs becomes build,
    // logs, shell.
    EXPECT_EQ(names, (std::vector<std::string>{"build", "logs", "shell"}));
}

TEST_F(Example, TitleAreaMovesTheWindowOnlyAfterAPressAndAMove) {
    Bounds last = view().chip_bounds.back();
    // 120 past the last chip clears the plus button, which the other tests find 22 past it.
    Point free{last.right() + 120, last.center().y};
    mouse(MouseMoveEvent{free, std::nullopt, {}});
    EXPECT_EQ(tw().system_moves(), 0);
    mouse(MouseDownEvent{MouseButton::Left, free, {}, 1, false});
    mouse(MouseDownEvent{MouseButton::Left, {400, 300}, {}, 1, false});  // a press elsewhere disarms
    mouse(MouseMoveEvent{free, MouseButton::Left, {}});
    EXPECT_EQ(tw().system_moves(), 0);
    mouse(MouseDownEvent{MouseButton::Left, free, {}, 1, false});
    // Once armed by a press in the title area, a move of a single pixel is enough.
    mouse(MouseMoveEvent{{free.x + 1, free.y}, MouseButton::Left, {}});
    EXPECT_EQ(tw().system_moves(), 1);
    // A double click on a chip is the title bar's double-click action.
    click(view().chip_bounds[1].center(), 2);
    EXPECT_EQ(tw().double_clicks(), 1);
}

TEST_F(Example, EditorTakesTheInputMethodAndATwoStrokeCopy) {
    Bounds chip = view().chip_bounds[0];
    (void)chip;
    // Focus the editor by clicking it: it is below the card.
    auto* v = opened.view.read(app);
    window().focus(v->editor_focus);
    // The input handler is looked up only after the frame that follows the focus change.
    platform.run_until_parked();
    InputHandler* h = tw().input_handler();
    ASSERT_NE(h, nullptr);
    h->replace_and_mark_text_in_range(std::nullopt, "にほん", std::nullopt);
    platform.run_until_parked();
    // The range counts UTF-16 units: three kana make 0 to 3, though they take nine bytes in UTF-8.
    EXPECT_EQ(h->marked_text_range(), (Utf16Range{0, 3}));
    // With no range given the commit replaces the marked text, so the kana are absent from the
    // final line.
    h->replace_text_in_range(std::nullopt, "hello ");
    key("w", "w");
    key("o", "o");
    EXPECT_EQ(v->input->text, "hello wo");
    key("ctrl-k");
    key("ctrl-c");
    EXPECT_EQ(view().log.back(), "action:CopyLine");
    EXPECT_EQ(platform.read_clipboard()->text(), "hello wo");
    EXPECT_EQ(view().word_count, 2u);  // counted in the background
}

TEST_F(Example, QuitAsksAndTheAnswerArrivesLater) {
    key("ctrl-shift-q");
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Quit", "Cancel"}));
    EXPECT_FALSE(view().quit_answer);
    // Answers with the index of the button, here 1 for Cancel, and the view stores that index as
    // it came.
    platform.answer_prompt(1);
    EXPECT_EQ(view().quit_answer, 1u);
}

TEST_F(Example, MenuPopoverOpensOnTopAndItsItemsUseThePlatform) {
    // The menu button shows while the strip is hovered.
    Point strip{300, 20};
    mouse(MouseMoveEvent{strip, std::nullopt, {}});
    EXPECT_TRUE(*view().strip_hovered);
    // The window is 760 wide by default, so this presses at x 736, near the right edge of the
    // strip.
    click({760 - 8 - 16, 22});
    ASSERT_TRUE(view().menu_open);
    std::string s = scene();
    EXPECT_NE(s.find("\"Documentation\""), std::string::npos);
    // The popover is drawn last, above the card.
    EXPECT_GT(s.find("\"Documentation\""), s.find("\"SESSIONS\""));
}

TEST_F(Example, SidebarScrollsAndTooltipsShowTheirKeyBadge) {
    mouse(ScrollWheelEvent{{100, 200}, {ScrollDelta::Unit::Lines, {0, -3}}, {}, TouchPhase::Moved});
    EXPECT_LT(view().sidebar_scroll.offset().y, 0);
    Bounds last = view().chip_bounds.back();
    mouse(MouseMoveEvent{{last.right() + 22, last.center().y}, std::nullopt, {}});
    // The clock is moved by hand, past the delay after which the tooltip opens.
    platform.advance_clock(600ms);
    EXPECT_NE(scene().find("\"Ctrl+Shift+T\""), std::string::npos) << scene();
}

}  // namespace
}  // namespace lorv::ui::example
