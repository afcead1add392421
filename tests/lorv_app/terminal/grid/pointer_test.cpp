// Pointer input on the grid through the window's real event path: the
// cell and side under the pointer, selections (Shift to extend, double
// click, drags past the pane's edge while the pointer is over something
// else), mouse reports with and without Shift, copy on select, and links:
// hovering, opening with the modifier, the secondary press and the notices
// for paths that name nothing.

#include "lorv_app/terminal/grid/pointer.hpp"

#include "lorv_app/terminal/view/mouse_report.hpp"
#include "lorv_vt/modes.hpp"

#include <fstream>

#include "testing/support.hpp"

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
        {{500, 500}, {9, 4, lorv_vt::Side::Left}},  // right of and below the grid
        {{0, 0}, {0, 0, lorv_vt::Side::Left}},      // left of and above it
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
    auto c = *app.try_global<lorv_app::config::Config>();
    c.copy_on_select = true;
    app.set_global(c);
    press(cell(5.2f, 0));
    drag(cell(6.8f, 0));
    release(cell(6.8f, 0));
    ASSERT_TRUE(platform.read_clipboard().has_value());
    EXPECT_EQ(platform.read_clipboard()->text(), std::optional<std::string>("me"));
}

// Links under the pointer, in a window whose root shows notifications.
class LinkPointer : public GridPointer {
protected:
    LinkPointer() { kit_root = true; }
    void hover(Point at, Modifiers mods = {}) {
        test_window().simulate(MouseMoveEvent{at, std::nullopt, mods});
        settle();
    }
    void click(Point at, Modifiers mods = {}, MouseButton b = MouseButton::Left) {
        press(at, 1, mods, b);
        release(at, mods, b);
    }
    static Modifiers ctrl() {
        Modifiers m;
        m.control = true;
        return m;
    }
    std::optional<lorv_app::terminal::text::HoverLink> hovered() { return v().links->hover_link(); }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        if (auto root = lorv::kit::Root::of(window()))
            for (const auto& shown : root->read(app)->notifications()) out.push_back(shown.n.text);
        return out;
    }
    bool has_selection() { return v().terminal.term->lock()->selection.has_value(); }
    // Hovers with the modifier until the pane's host has answered whether
    // the path at the cell exists (the hover then shows the found link).
    bool hover_until_found(Point at) {
        return lorv_testing::eventually([&] {
            hover({at.x + 1, at.y}, ctrl());
            hover(at, ctrl());
            return hovered().has_value();
        });
    }
    // Modifier-clicks until `notice` shows (the host's answer about the
    // path has to be in first).
    bool click_until_notice(Point at, const std::string& notice) {
        return lorv_testing::eventually([&] {
            click(at, ctrl());
            auto all = notices();
            return std::find(all.begin(), all.end(), notice) != all.end();
        });
    }
    // The secondary press opens the pane's menu; a press elsewhere closes it.
    void close_menu() { click({1, 190}); }
};

TEST_F(LinkPointer, HoverMarksTheLinkUntilThePointerLeavesOrTheGridResizes) {
    output("see https://example.org/x now", "now");
    using lorv_app::terminal::text::HoverLink;
    hover(cell(8.2f, 0));
    EXPECT_EQ(hovered(), (HoverLink{{0, 4}, {0, 24}, false}));
    // Painted: the link's cells carry the mark and a faint underline.
    const auto& cells = v().paint_state.snapshot.cells;
    EXPECT_TRUE(cells[4].link_underline && cells[24].link_underline);
    EXPECT_FALSE(cells[3].link_underline || cells[25].link_underline);
    ASSERT_TRUE(cells[10].underline_color.has_value());
    EXPECT_FLOAT_EQ(cells[10].underline_color->a, 0.45f * cells[10].fg.a);

    hover(cell(9.2f, 0), ctrl());
    EXPECT_EQ(hovered(), (HoverLink{{0, 4}, {0, 24}, true}));
    hover(cell(27.2f, 0));  // "now": no link
    EXPECT_FALSE(hovered().has_value());
    hover(cell(8.2f, 0));
    ASSERT_TRUE(hovered().has_value());
    test_window().simulate_resize({320, 160});
    settle();
    EXPECT_FALSE(hovered().has_value());
}

TEST_F(LinkPointer, ModifierClickOpensAUrlInsteadOfSelecting) {
    output("see https://example.org/x now", "now");
    click(cell(2.2f, 0), ctrl());  // no link under it: an ordinary press
    EXPECT_TRUE(has_selection());
    v().terminal.term->lock()->selection.reset();
    click(cell(8.2f, 0));  // no modifier: a selection, nothing opened
    EXPECT_TRUE(platform.opened_urls_.empty());
    v().terminal.term->lock()->selection.reset();
    click(cell(8.2f, 0), ctrl());
    EXPECT_EQ(platform.opened_urls_, std::vector<std::string>{"https://example.org/x"});
    EXPECT_FALSE(has_selection());
}

TEST_F(LinkPointer, FileLinksOpenWithTheModifierAndASecondaryPressKeepsThem) {
    lorv_testing::TempDir dir;
    const auto file = (dir / "notes.txt").string();
    std::ofstream(file) << "x";
    output(file + "\r\nhttps://example.org/y", "example");
    const Point on_file = cell(2.2f, 0);
    ASSERT_TRUE(hover_until_found(on_file));
    // The host's answer is renewed after a while; until the new one is in,
    // a press is an ordinary one.
    ASSERT_TRUE(lorv_testing::eventually([&] {
        click(on_file, ctrl());
        return !platform.opened_paths_.empty();
    }));
    EXPECT_EQ(platform.opened_paths_, std::vector<std::filesystem::path>{file});
    EXPECT_TRUE(platform.opened_urls_.empty());

    using lorv_app::terminal::text::FileLink;
    using lorv_app::terminal::text::LinkTarget;
    const auto right_click_keeps_it = [&] {
        return lorv_testing::eventually([&] {
            click(on_file, {}, MouseButton::Right);
            close_menu();
            return v().links->context_link().has_value();
        });
    };
    ASSERT_TRUE(right_click_keeps_it());
    EXPECT_EQ(v().links->context_link(), std::optional<LinkTarget>(FileLink{file, std::nullopt, std::nullopt}));
    EXPECT_EQ(v().menu_facts().context_link, v().links->context_link());
    click(cell(2.2f, 1), {}, MouseButton::Right);  // the URL
    EXPECT_FALSE(v().links->context_link().has_value());
    close_menu();
    ASSERT_TRUE(right_click_keeps_it());
    auto c = *app.try_global<lorv_app::config::Config>();
    c.link_url = false;
    app.set_global(c);
    click(on_file, {}, MouseButton::Right);
    EXPECT_FALSE(v().links->context_link().has_value());
}

TEST_F(LinkPointer, AModifierClickOnAPathThatNamesNothingSaysWhy) {
    lorv_testing::TempDir dir;
    struct Case {
        std::string text;
        bool with_cwd;
        std::optional<std::string> notice;
    };
    const std::string base = dir.path().string();
    const Case cases[] = {
        {"/nonexistent-lorv/x.txt", false, "/nonexistent-lorv/x.txt — nothing at that path"},
        {"docs/none.md", false,
         "docs/none.md — this pane has not said which directory it is in, so a relative path has no base"},
        {"READMEzz", false, std::nullopt},  // a bare word: an ordinary press
        {"docs/none.md", true, "docs/none.md — nothing by that name under " + base},
    };
    int row = 0;
    for (const auto& c : cases) {
        if (c.with_cwd) {
            peer.send({DaemonMsg::Cwd{base}});
            ASSERT_TRUE(lorv_testing::eventually([&] {
                settle();
                return v().cwd().has_value();
            }));
        }
        // One case a line (a text may repeat an earlier one's).
        peer.send({DaemonMsg::Output{bytes((row == 0 ? "" : "\r\n") + c.text)}});
        ASSERT_TRUE(lorv_testing::eventually([&] {
            settle();
            const auto cursor = v().terminal.term->lock()->cursor();
            return cursor.line == row && cursor.col == int(c.text.size());
        }));
        settle();
        const Point at = cell(1.2f, float(row));
        if (c.notice) {
            ASSERT_TRUE(click_until_notice(at, *c.notice)) << c.text;
            // The notice ends the press: nothing is selected.
            v().terminal.term->lock()->selection.reset();
            click(at, ctrl());
            EXPECT_FALSE(has_selection()) << c.text;
        } else {
            v().terminal.term->lock()->selection.reset();
            click(at, ctrl());
            EXPECT_TRUE(has_selection()) << c.text;
            for (const auto& shown : notices()) EXPECT_FALSE(shown.starts_with(c.text)) << shown;
        }
        ++row;
    }
}

}  // namespace
