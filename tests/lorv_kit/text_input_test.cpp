// Text inputs driven through the window: keys as the keymap turns them into
// the kit's input actions, typed text and the input method through the
// window's input handler, the pointer, the clipboard of the test platform.

#include "kit_fixture.hpp"
#include "lorv_kit/text_input.hpp"

namespace lorv::kit {
namespace {

class TextInputTest : public testing::KitTest {
protected:
    ui::Entity<TextInput> input;
    std::vector<std::string> events;
    ui::Subscription sub;

    // Creates the input, subscribes and opens the window, so it comes first in each test; the
    // other helpers read the entity it sets. It leaves the focus alone, which lets a test set the
    // text first or look at the unfocused state.
    void make(TextInputOptions options = {}, float width = 300) {
        input = app.new_entity<TextInput>([&](ui::Context<TextInput>& cx) { return TextInput(cx, options); });
        sub = app.subscribe<TextInputEvent, TextInput>(input, [this](const ui::Entity<TextInput>&, const TextInputEvent& e, ui::App&) {
            // Indexed by the numeric value of the event's kind, so the order has to match that
            // enum. A secondary enter is told apart by the suffix.
            static constexpr const char* names[] = {"change", "enter", "escape", "focus", "blur"};
            events.push_back(std::string(names[static_cast<int>(e.kind)]) + (e.secondary ? "+secondary" : ""));
        });
        // The view function runs again for later frames, after make has returned, so width is
        // captured by value.
        open([this, width](ui::Window&, ui::Context<FnView>&) {
            return ui::AnyElement(ui::div().flex().flex_col().p(ui::px(10)).child(probe("input", ui::div().flex().w(ui::px(width)).child(input))));
        });
    }
    void focus() {
        input.read(app)->focus(window());
        platform.run_until_parked();
    }
    const EditBuffer& buffer() { return input.read(app)->buffer(); }
    std::string value() { return buffer().text(); }
    TextRange selection() { return buffer().selection(); }
    // Replaces the whole value and leaves the caret at its end, which the editing cases count on:
    // "helo", left, then "l" inserts at byte 3.
    void set(std::string text) {
        input.update(app, [&](TextInput& t, ui::Context<TextInput>& cx) { t.set_value(text, cx); });
        platform.run_until_parked();
    }
    // Steps: "type:text" types; anything else is a key stroke.
    void run(const std::vector<std::string>& steps) {
        // The prefix "type:" is five bytes long, hence substr(5). The steps run one by one, each
        // on the state the last one left.
        for (const auto& s : steps) {
            if (s.starts_with("type:"))
                type(s.substr(5));
            else
                key(s);
        }
    }
    // Window x of the caret before byte `offset`.
    float x_of(std::size_t offset) { return input.read(app)->caret_bounds(offset)->left(); }
};

// One row of the table: the starting text, the steps, and the text and selection expected after
// them. Selections are byte offsets with the lower end first; equal ends mean a bare caret.
struct EditCase {
    const char* name;
    std::string initial;
    std::vector<std::string> steps;
    std::string text;
    TextRange selection;
};

class EditingTable : public TextInputTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditingTable, KeysEditTheText) {
    const EditCase& c = GetParam();
    make();
    set(c.initial);
    focus();
    run(c.steps);
    EXPECT_EQ(value(), c.text);
    EXPECT_EQ(selection(), c.selection);
}

// Offsets count UTF-8 bytes. In "naïve" two lefts go from 6 to 4, and backspace removes the two
// bytes of ï, leaving the caret at 2. The "e" with a combining accent takes three bytes and goes
// as one. Word moves to the left stop at word starts (13, 8, 4), to the right at word ends (0, 3,
// 7). "abc def" is two undo steps, "abc " and "def", so the third ctrl-z in UndoTwice has nothing
// left to take back and must do no harm.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditingTable,
    ::testing::Values(
        EditCase{"Insert", "", {"type:hello"}, "hello", {5, 5}},
        EditCase{"InsertInTheMiddle", "helo", {"left", "type:l"}, "hello", {4, 4}},
        EditCase{"Backspace", "hello", {"backspace", "backspace"}, "hel", {3, 3}},
        EditCase{"DeleteForward", "hello", {"home", "delete"}, "ello", {0, 0}},
        EditCase{"BackspaceTakesAWholeCharacter", "naïve", {"left", "left", "backspace"}, "nave", {2, 2}},
        EditCase{"BackspaceTakesAWholeCluster", "e\u0301x", {"left", "backspace"}, "x", {0, 0}},
        EditCase{"WordLeft", "one two three", {"ctrl-left", "ctrl-left"}, "one two three", {4, 4}},
        EditCase{"WordRight", "one two three", {"home", "ctrl-right", "ctrl-right"}, "one two three", {7, 7}},
        EditCase{"SelectWordRight", "one two three", {"home", "ctrl-right", "ctrl-shift-right"}, "one two three", {3, 7}},
        EditCase{"ShiftArrowsSelect", "abcd", {"shift-left", "shift-left"}, "abcd", {2, 4}},
        EditCase{"TypingReplacesTheSelection", "abcd", {"shift-left", "shift-left", "type:X"}, "abX", {3, 3}},
        EditCase{"ArrowCollapsesTheSelection", "abcd", {"shift-home", "right"}, "abcd", {4, 4}},
        EditCase{"DeleteWordLeft", "one two", {"ctrl-backspace"}, "one ", {4, 4}},
        EditCase{"SelectAllAndType", "old text", {"ctrl-a", "type:new"}, "new", {3, 3}},
        EditCase{"UndoTakesBackWordByWord", "", {"type:abc def", "ctrl-z"}, "abc ", {4, 4}},
        EditCase{"UndoTwice", "", {"type:abc def", "ctrl-z", "ctrl-z", "ctrl-z"}, "", {0, 0}},
        EditCase{"Redo", "", {"type:abc def", "ctrl-z", "ctrl-z", "ctrl-shift-z"}, "abc ", {4, 4}},
        EditCase{"RedoIsLostAfterAnEdit", "", {"type:ab", "ctrl-z", "type:x", "ctrl-y"}, "x", {1, 1}},
        EditCase{"UndoADeletion", "hello", {"ctrl-backspace", "ctrl-z"}, "hello", {5, 5}}),
    [](const auto& info) { return info.param.name; });

// Positions come from the caret's own bounds, so the test doesn't depend on font widths. The extra
// pixel puts the pointer just past a boundary, where that boundary is still the nearest one.
TEST_F(TextInputTest, ThePointerPlacesTheCaretDragsASelectionAndDoubleClicksAWord) {
    make();
    set("alpha beta gamma");
    ui::Point mid = center("input");
    float y = mid.y;
    click({x_of(6) + 1, y});
    EXPECT_EQ(selection(), (TextRange{6, 6}));
    EXPECT_TRUE(input.read(app)->focus_handle().is_focused(window()));
    press({x_of(0) + 1, y});
    drag_to({x_of(5) + 1, y});
    drag_to({x_of(10) + 1, y});
    release({x_of(10) + 1, y});
    // Anchor and head are checked separately because selection() gives only ordered ends. The
    // anchor stays where the press was while the head follows the pointer through 5 to 10.
    EXPECT_EQ(buffer().anchor(), 0u);
    EXPECT_EQ(buffer().head(), 10u);
    click({x_of(12) + 1, y}, 2);
    EXPECT_EQ(selection(), (TextRange{11, 16}));
    // Built by hand to carry the shift modifier. The double click left the anchor at 11, the start
    // of gamma; the head moves to 2, before it, and the range still reads {2, 11}.
    test_window().simulate(ui::MouseDownEvent{ui::MouseButton::Left, {x_of(2) + 1, y}, {.shift = true}, 1, false});
    platform.run_until_parked();
    EXPECT_EQ(selection(), (TextRange{2, 11}));  // from the anchor of the word
}

TEST_F(TextInputTest, ClipboardCopiesCutsAndPastesOneLine) {
    make();
    set("copy me");
    focus();
    key("ctrl-a");
    key("ctrl-c");
    EXPECT_EQ(platform.read_clipboard()->text(), "copy me");
    key("ctrl-x");
    EXPECT_EQ(value(), "");
    platform.write_clipboard(ui::ClipboardItem{{ui::ClipboardEntry::of_text("two\nlines")}});
    key("ctrl-v");
    EXPECT_EQ(value(), "two lines");  // one line: line feeds become spaces
    // The paste is an undo step of its own: one undo goes back to the empty text after the cut,
    // not to "copy me".
    key("ctrl-z");
    EXPECT_EQ(value(), "");
}

TEST_F(TextInputTest, MaskedInputShowsBulletsAndRefusesToCopy) {
    TextInputOptions o;
    o.masked = true;
    make(o);
    set("s3cret");
    focus();
    EXPECT_TRUE(has("\"••••••\"")) << scene_text();
    EXPECT_FALSE(has("s3cret"));
    // A known text is put on the clipboard first, so finding it afterwards shows that neither copy
    // nor cut wrote anything. Cut must also leave the value alone, or the text would be lost with
    // no copy of it.
    platform.write_clipboard(ui::ClipboardItem{{ui::ClipboardEntry::of_text("before")}});
    key("ctrl-a");
    key("ctrl-c");
    key("ctrl-x");
    EXPECT_EQ(platform.read_clipboard()->text(), "before");
    EXPECT_EQ(value(), "s3cret");
    // Word moves go to the ends: there are no words to see.
    key("ctrl-left");
    EXPECT_EQ(selection(), (TextRange{0, 0}));
}

// The handler speaks in UTF-16 units while the buffer counts bytes: "abにほ" is 4 units but 8 bytes.
// The caret range passed in is relative to the marked text, so {2, 2} after a mark starting at 2
// comes back as {4, 4}.
TEST_F(TextInputTest, InputMethodMarksTextUnderlinedThenCommits) {
    make();
    set("ab");
    focus();
    // The handler is the last frame's: asked for again after each frame.
    auto h = [this] { return test_window().input_handler(); };
    ASSERT_NE(h(), nullptr);
    h()->replace_and_mark_text_in_range(std::nullopt, "にほ", ui::Utf16Range{2, 2});
    platform.run_until_parked();
    EXPECT_EQ(value(), "abにほ");
    EXPECT_EQ(h()->marked_text_range(), (ui::Utf16Range{2, 4}));
    EXPECT_EQ(h()->selected_text_range(), (ui::Utf16Range{4, 4}));
    EXPECT_TRUE(has("underline ")) << scene_text();
    // With no range given, the text replaces what is marked, so にほ goes away instead of staying
    // before 日本.
    h()->replace_and_mark_text_in_range(std::nullopt, "日本", std::nullopt);
    platform.run_until_parked();
    EXPECT_EQ(value(), "ab日本");
    // Commits: the marked text is replaced once more and the mark is gone, along with its
    // underline.
    h()->replace_text_in_range(std::nullopt, "日本語");
    platform.run_until_parked();
    EXPECT_EQ(value(), "ab日本語");
    EXPECT_FALSE(h()->marked_text_range());
    EXPECT_FALSE(has("underline "));
    // 2 + 3 units make 5, so this asks for the caret place at the very end, where an empty range
    // still has bounds.
    EXPECT_TRUE(h()->bounds_for_range({5, 5}).has_value());
    EXPECT_EQ(h()->text_for_range({1, 3}), "b日");
    // The whole composition is one undo step.
    key("ctrl-z");
    EXPECT_EQ(value(), "ab");
}

// The exact list also shows what is not emitted: enter in a single line brings no second change,
// since it doesn't edit the text.
TEST_F(TextInputTest, EmitsChangeEnterEscapeFocusAndBlur) {
    make();
    focus();
    type("a");
    key("enter");
    key("ctrl-shift-enter");
    key("escape");
    window().blur();
    platform.run_until_parked();
    EXPECT_EQ(events, (std::vector<std::string>{"focus", "change", "enter", "enter+secondary", "escape", "blur"}));
}

TEST_F(TextInputTest, PlaceholderShowsWhileEmpty) {
    TextInputOptions o;
    o.placeholder = "Search tabs…";
    make(o);
    EXPECT_TRUE(has("\"Search tabs…\""));
    set("x");
    EXPECT_FALSE(has("Search tabs"));
}

// The height of one row is measured, not assumed: going from one line to three adds two rows, and
// whatever padding there is cancels out in the difference. Six more lines make nine, yet the
// height must stop at one + 5 * row, which is six rows.
TEST_F(TextInputTest, MultiLineGrowsFromOneToSixRowsThenScrolls) {
    TextInputOptions o;
    o.multi_line = true;
    make(o);
    focus();
    float one = bounds.at("input").size.height;
    type("a");
    key("enter");
    type("b");
    key("enter");
    type("c");
    EXPECT_EQ(value(), "a\nb\nc");
    // The bounds are those of a drawn frame, so a fresh one is needed before the height is read.
    redraw();
    float three = bounds.at("input").size.height;
    float row = (three - one) / 2;
    EXPECT_GT(row, 10);
    for (int i = 0; i < 6; ++i) {
        key("enter");
        type("x");
    }
    redraw();
    EXPECT_FLOAT_EQ(bounds.at("input").size.height, one + 5 * row);
    // Up and down move between lines, keeping the column.
    key("ctrl-a");
    // Left collapses the full selection to offset 0, and end goes to 1, the end of the line "a".
    // Down keeps the column and lands at 3, after "b"; shift-down then extends from there to 5,
    // after "c".
    key("left");
    key("end");
    EXPECT_EQ(selection(), (TextRange{1, 1}));
    key("down");
    EXPECT_EQ(selection(), (TextRange{3, 3}));
    key("shift-down");
    EXPECT_EQ(selection(), (TextRange{3, 5}));
    // Plain enter inserts a line feed here, so the secondary enter has to reach the listener as an
    // event.
    key("ctrl-shift-enter");
    EXPECT_EQ(events.back(), "enter+secondary");
}

}  // namespace
}  // namespace lorv::kit
