// Pointer input through real event paths: hit testing with occlusion,
// capture and bubble order, group hover, clicks, hover changes, drags.

#include "ui_fixture.hpp"

namespace lorv::ui {
namespace {

using testing::FnView;
using testing::UiTest;

// Builds small element trees and checks how pointer events reach them: which boxes are hit, in
// what order listeners run, and what hover, click, drag and scroll do. Each test passes a build
// closure to open, sends events through the press, move, drag and release helpers, then reads
// captured variables, the scene text or the cursor. The closures capture locals by reference, so a
// flag changed by the test takes effect when the tree is next built, which is why a redraw follows
// such a change.
class Input : public UiTest {};

// Two boxes overlap at x 50..100; the later one is on top.
AnyElement overlapping(std::vector<std::string>& log, bool occlude) {
    // Spans x 0 to 100 and the other box 50 to 150, so a press at 25 meets this one alone and a
    // press at 75 meets both.
    auto under = div().id("under").position_absolute().left(px(0)).top(px(0)).w(px(100)).h(px(100));
    under.on_mouse_down(MouseButton::Left, [&log](const MouseDownEvent&, Window&, App&) { log.push_back("under"); });
    auto over = div().id("over").position_absolute().left(px(50)).top(px(0)).w(px(100)).h(px(100));
    over.on_mouse_down(MouseButton::Left, [&log](const MouseDownEvent&, Window&, App&) { log.push_back("over"); });
    // Without this both boxes hear a press in the overlap; with it, nothing below the top box
    // counts as hit there.
    if (occlude) over.occlude();
    return div().size_full().child(std::move(under)).child(std::move(over));
}

TEST_F(Input, HitTestingSeesThroughUnlessTheTopBoxOccludes) {
    std::vector<std::string> log;
    bool occlude = false;
    open([&](Window&, Context<FnView>&) { return overlapping(log, occlude); });

    press({75, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"over", "under"}));  // bubble: topmost first

    log.clear();
    occlude = true;
    // The flag is read only while building, so the old frame's hit areas would answer the press
    // without this.
    redraw();
    press({75, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"over"}));
    log.clear();
    press({25, 50});  // outside the occluding box
    EXPECT_EQ(log, (std::vector<std::string>{"under"}));
    log.clear();
    // Outside both boxes, so neither listener may run.
    press({300, 250});
    EXPECT_TRUE(log.empty());
}

TEST_F(Input, CaptureRunsOuterFirstBubbleInnerFirstAndStopEndsBoth) {
    std::vector<std::string> log;
    bool inner_stops = false;
    open([&](Window&, Context<FnView>&) {
        auto inner = div().id("inner").size(px(50));
        // Capture listeners run on the way in from the outer box, before any bubble listener, and
        // this one takes any button.
        inner.capture_any_mouse_down([&](const MouseDownEvent&, Window&, App&) { log.push_back("inner-capture"); });
        inner.on_mouse_down(MouseButton::Left, [&](const MouseDownEvent&, Window&, App& app) {
            log.push_back("inner-bubble");
            // Called in the bubble phase, after both capture listeners have run, so outer-bubble
            // is the only entry that goes missing.
            if (inner_stops) app.stop_propagation();
        });
        auto outer = div().id("outer").size(px(200)).child(std::move(inner));
        outer.capture_any_mouse_down([&](const MouseDownEvent&, Window&, App&) { log.push_back("outer-capture"); });
        outer.on_mouse_down(MouseButton::Left, [&](const MouseDownEvent&, Window&, App&) { log.push_back("outer-bubble"); });
        return AnyElement(std::move(outer));
    });
    // This point lies inside the inner box of 50 and so also inside the outer one of 200.
    press({10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"outer-capture", "inner-capture", "inner-bubble", "outer-bubble"}));
    log.clear();
    inner_stops = true;
    redraw();
    press({10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"outer-capture", "inner-capture", "inner-bubble"}));
}

TEST_F(Input, MouseDownOutsideFiresOnlyOutsideTheBounds) {
    int outside = 0;
    open([&](Window&, Context<FnView>&) {
        return AnyElement(div().size(px(50)).on_mouse_down_out([&](const MouseDownEvent&, Window&, App&) { ++outside; }));
    });
    press({10, 10});
    EXPECT_EQ(outside, 0);
    // The right button is used on purpose: the outside listener is not tied to one button.
    press({100, 100}, MouseButton::Right);
    EXPECT_EQ(outside, 1);
}

TEST_F(Input, GroupHoverStylesADescendantWhileTheGroupIsHovered) {
    open([&](Window&, Context<FnView>&) {
        auto mark = div().id("close").size(px(10)).bg(rgb(0x000000)).opacity(0);
        // The style hangs on the hover of the named group's box, not on the mark's own, so
        // pointing anywhere on the chip is enough.
        mark.group_hover("tab-chip-0", [](Style& s) { s.opacity = 1; });
        return AnyElement(div().id("chip").group("tab-chip-0").w(px(100)).h(px(30)).child(std::move(mark)));
    });
    EXPECT_EQ(scene_text().find("quad 0,0 10x10"), std::string::npos);  // opacity 0 paints nothing visible
    move_to({80, 20});                                                  // over the chip, not over the mark
    EXPECT_NE(scene_text().find("quad 0,0 10x10 bg=#000000ff"), std::string::npos) << scene_text();
    move_to({300, 200});
    EXPECT_EQ(scene_text().find("quad 0,0 10x10"), std::string::npos);
}

// A box hidden until its group is hovered (a row's "…" button) shows, with
// what it holds, while the group is hovered.
TEST_F(Input, GroupHoverShowsAnInvisibleDescendant) {
    open([&](Window&, Context<FnView>&) {
        auto more = div().id("more").size(px(10)).bg(rgb(0x000000)).invisible();
        // Overrides the invisible base style only while the row is hovered; the base applies again
        // once the pointer leaves.
        more.group_hover("row-0", [](Style& s) { s.visible = true; });
        // The child sets no visibility of its own, so it shows that the parent's hiding and
        // showing covers its contents.
        more.child(div().size(px(4)).bg(rgb(0xffffff)));
        return AnyElement(div().id("row").group("row-0").w(px(100)).h(px(30)).child(std::move(more)));
    });
    EXPECT_EQ(scene_text().find("quad 0,0 10x10"), std::string::npos);
    move_to({80, 20});
    EXPECT_NE(scene_text().find("quad 0,0 10x10 bg=#000000ff"), std::string::npos) << scene_text();
    EXPECT_NE(scene_text().find("quad 0,0 4x4 bg=#ffffffff"), std::string::npos) << scene_text();
    move_to({300, 200});
    EXPECT_EQ(scene_text().find("quad 0,0 10x10"), std::string::npos);
}

TEST_F(Input, HoverStyleAndCursorFollowThePointer) {
    open([&](Window&, Context<FnView>&) {
        auto b = div().id("b").size(px(40)).bg(rgb(0x111111)).cursor_pointer();
        b.hover([](Style& s) { s.background = rgb(0x222222); });
        return AnyElement(std::move(b));
    });
    EXPECT_NE(scene_text().find("bg=#111111ff"), std::string::npos);
    move_to({10, 10});
    EXPECT_NE(scene_text().find("bg=#222222ff"), std::string::npos);
    // The cursor comes from the box under the pointer and falls back to the arrow once the pointer
    // is over none.
    EXPECT_EQ(test_window().cursor(), CursorStyle::PointingHand);
    move_to({100, 100});
    EXPECT_EQ(test_window().cursor(), CursorStyle::Arrow);
}

TEST_F(Input, ClickNeedsPressAndReleaseOverTheBoxAndCarriesTheClickCount) {
    std::vector<int> clicks;
    open([&](Window&, Context<FnView>&) {
        return AnyElement(div().id("tab").size(px(50)).on_click([&](const ClickEvent& e, Window&, App&) {
            clicks.push_back(e.click_count());
        }));
    });
    click({10, 10});
    // One press and release with a count of 2 gives one click event carrying 2, which is why the
    // list ends as 1, 2.
    click({10, 10}, 2);
    press({10, 10});
    release({200, 200});  // released elsewhere: no click
    EXPECT_EQ(clicks, (std::vector<int>{1, 2}));
}

TEST_F(Input, HoverChangeReportsOnlyTransitions) {
    std::vector<bool> changes;
    open([&](Window&, Context<FnView>&) {
        return AnyElement(div().id("sheet").size(px(50)).on_hover([&](bool h, Window&, App&) { changes.push_back(h); }));
    });
    move_to({10, 10});
    move_to({20, 20});
    move_to({100, 100});
    move_to({120, 100});
    move_to({10, 10});
    // Five moves give three reports: entering, leaving and entering again. The second move stays
    // inside and the fourth stays outside, so neither is reported.
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

// The drag's payload. Source and target both name this type, which is how the drop listener gets
// its value typed.
struct DragTab {
    int index = 0;
};

TEST_F(Input, InternalDragCarriesItsPayloadToTheDropTarget) {
    std::optional<int> dropped;
    Point grab;
    open([&](Window&, Context<FnView>&) {
        auto chip = div().id("chip").position_absolute().left(px(10)).top(px(10)).w(px(100)).h(px(30));
        // Takes the payload, a builder for the view that follows the pointer, and the cursor shown
        // while the drag lasts.
        chip.on_drag<DragTab>(
            DragTab{3}, [&](const DragTab&, Point offset, Window&, App&) {
                // The offset is the press point measured from the chip's corner: 40 - 10 and 20 -
                // 10 give 30, 10.
                grab = offset;
                return AnyElement(div().id("drag-view").size(px(5)).bg(rgb(0xff0000)));
            },
            CursorStyle::ClosedHand);
        auto target = div().id("target").position_absolute().left(px(200)).top(px(100)).size(px(100));
        target.on_drop<DragTab>([&](const DragTab& t, Window&, App&) { dropped = t.index; });
        return AnyElement(div().size_full().child(std::move(chip)).child(std::move(target)));
    });
    press({40, 20});
    EXPECT_FALSE(app.has_active_drag());
    // A one-pixel move must not start a drag, or a slightly shaky click would turn into one.
    drag_to({41, 20});  // under the threshold
    EXPECT_FALSE(app.has_active_drag());
    drag_to({150, 150});
    ASSERT_TRUE(app.has_active_drag());
    EXPECT_EQ(grab, (Point{30, 10}));
    EXPECT_EQ(app.active_drag()->get<DragTab>()->index, 3);
    EXPECT_EQ(test_window().cursor(), CursorStyle::ClosedHand);
    // The view's corner is the pointer less the grab offset: 250 - 30 and 150 - 10 give 220, 140.
    drag_to({250, 150});
    // The drag view follows the pointer at the grab offset.
    EXPECT_NE(scene_text().find("quad 220,140 5x5 bg=#ff0000ff"), std::string::npos) << scene_text();
    // The target spans x 200 to 300 and y 100 to 200, so this release is inside it; it delivers
    // the payload and ends the drag.
    release({250, 150});
    EXPECT_EQ(dropped, 3);
    EXPECT_FALSE(app.has_active_drag());
}

TEST_F(Input, FilesDroppedFromOutsideArriveAsPaths) {
    std::vector<std::filesystem::path> got;
    open([&](Window&, Context<FnView>&) {
        auto pane = div().id("pane").size_full();
        pane.on_drop<ExternalPaths>([&](const ExternalPaths& p, Window&, App&) { got = p.paths; });
        return AnyElement(std::move(pane));
    });
    test_window().simulate(FileDropEvent{FileDropEvent::Phase::Entered, {20, 20}, {"/tmp/a b.txt", "/tmp/c"}});
    EXPECT_TRUE(app.has_active_drag());
    // Submit brings no paths, so those delivered at the end must have been held since the Entered
    // event.
    test_window().simulate(FileDropEvent{FileDropEvent::Phase::Submit, {30, 30}, {}});
    platform.run_until_parked();
    EXPECT_EQ(got, (std::vector<std::filesystem::path>{"/tmp/a b.txt", "/tmp/c"}));
    EXPECT_FALSE(app.has_active_drag());
}

TEST_F(Input, WindowWidePointerHandlersLiveForOneFrame) {
    int moves = 0;
    bool register_handler = true;
    open([&](Window&, Context<FnView>&) {
        return AnyElement(div().size_full().when(register_handler, [&](Div& d) {
            // Gives access to the window while painting, where a handler for the whole window is
            // registered for that frame; it has to be registered again in each frame that wants
            // it.
            d.on_paint_bounds([&](Bounds, Window& w, App&) {
                w.on_mouse_event<MouseMoveEvent>([&](const MouseMoveEvent&, DispatchPhase p, Window&, App&) {
                    // The handler is called for both phases, so counting without this test would
                    // count one move twice.
                    if (p == DispatchPhase::Bubble) ++moves;
                });
            });
        }));
    });
    move_to({5, 5});
    EXPECT_EQ(moves, 1);
    register_handler = false;
    // Draws a frame that registers no handler, so the one from the frame before must be gone.
    redraw();
    move_to({6, 6});
    EXPECT_EQ(moves, 1);
}

TEST_F(Input, ScrollWheelMovesTheOffsetWithinTheContent) {
    ScrollHandle handle;
    open([&](Window&, Context<FnView>&) {
        std::vector<AnyElement> rows;
        // Without flex_shrink_0 the ten rows would be squeezed into the 100 high list and there
        // would be nothing to scroll.
        for (int i = 0; i < 10; ++i) rows.push_back(div().h(px(30)).flex_shrink_0().bg(rgb(0x101010)));
        return AnyElement(div().id("list").flex_col().w(px(100)).h(px(100)).overflow_y_scroll().track_scroll(handle).children(std::move(rows)));
    });
    EXPECT_EQ(handle.content_size().height, 300);
    test_window().simulate(ScrollWheelEvent{{50, 50}, {ScrollDelta::Unit::Pixels, {0, -45}}, {}, TouchPhase::Moved});
    platform.run_until_parked();
    EXPECT_EQ(handle.offset().y, -45);
    // From -45 this would reach -1045, but the offset stops at the viewport less the content: 100
    // - 300 = -200.
    test_window().simulate(ScrollWheelEvent{{50, 50}, {ScrollDelta::Unit::Pixels, {0, -1000}}, {}, TouchPhase::Moved});
    platform.run_until_parked();
    EXPECT_EQ(handle.offset().y, -200);
    handle.scroll_to_item(0);
    redraw();
    EXPECT_EQ(handle.offset().y, 0);
    // The last row spans 270 to 300, so its bottom edge meets the viewport's when the offset is
    // -200.
    handle.scroll_to_item(9);
    redraw();
    EXPECT_EQ(handle.offset().y, -200);
}

}  // namespace
}  // namespace lorv::ui
