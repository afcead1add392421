// What frames draw: the scene of a styled tree, text, deferred drawing,
// keyed state, animations, tooltips and placement, and idle windows.

#include "ui_fixture.hpp"

#include <chrono>

namespace lorv::ui {
namespace {

using namespace std::chrono_literals;
using testing::FnView;
using testing::UiTest;

// Checks what frames draw by comparing the recorded scene, as lines of text, with what a small
// view should produce. Tests on the UiTest fixture open a view from a lambda, then drive it with a
// simulated pointer and clock and look at the scene, the frame count or the state left behind.
// Where a lambda captures locals by reference, a test can alter one and call redraw to render the
// next frame differently. The easing and placement tests call their functions directly and open no
// window.
class Render : public UiTest {};

TEST_F(Render, BoxesBecomeQuadsShadowsAndClipsInPaintOrder) {
    open([&](Window& w, Context<FnView>&) {
        // Makes rems(0.5f) a radius of 5 in the expected scene.
        w.set_rem_size(10);
        return AnyElement(div()
                              .flex()
                              .p(px(10))
                              .size_full()
                              .bg(rgb(0x202020))
                              .child(div()
                                         .w(px(100))
                                         .h(px(40))
                                         .rounded(rems(0.5f))
                                         .rounded_br(px(0))
                                         .border(1)
                                         .border_t(2)
                                         .border_color(rgb(0xff0000))
                                         .bg(linear_gradient(90, {rgb(0x000000), 0}, {rgb(0xffffff), 1}))
                                         .shadow({BoxShadow{rgba(0x00000080), {0, 2}, 6, 1}}))
                              .child(div().w(px(50)).h(px(50)).overflow_hidden().child(div().w(px(80)).h(px(80)).bg(rgb(0x00ff00)))));
    });
    // The shadow is the box at 10,10 moved down by 2 and grown by 1 on each side: x 10-1, y
    // 10+2-1, size 100+2 by 40+2. The third radius is the bottom-right corner, reset to 0, and the
    // first border width is the top, where 2 replaced the general 1. The green quad keeps its full
    // 80x80; the clip around it does the cutting.
    std::vector<std::string> expected{
        "quad 0,0 400x300 bg=#202020ff",
        "shadow 9,11 102x42 blur=6 #00000080 radii=5,5,0,5",
        "quad 10,10 100x40 bg=linear(90deg #000000ff@0 #ffffffff@1) radii=5,5,0,5 border=2,1,1,1 #ff0000ff",
        "clip 110,10 50x50",
        "quad 110,10 80x80 bg=#00ff00ff",
        "unclip",
    };
    EXPECT_EQ(scene(), expected);
}

TEST_F(Render, InvisibleBoxesKeepTheirPlaceButDrawNothing) {
    open([&](Window&, Context<FnView>&) {
        return AnyElement(div().flex().child(div().w(px(30)).h(px(10)).bg(rgb(0x111111)).invisible()).child(div().w(px(10)).h(px(10)).bg(rgb(0x222222))));
    });
    // The first box draws nothing, yet its width of 30 still pushes the second to x 30.
    EXPECT_EQ(scene(), (std::vector<std::string>{"quad 30,0 10x10 bg=#222222ff"}));
}

TEST_F(Render, TextIsShapedWrappedAndCutWithAnEllipsis) {
    open([&](Window&, Context<FnView>&) {
        return AnyElement(div()
                              .flex_col()
                              .text_color(rgb(0xffffff))
                              .text_size(px(14))
                              .child(div().w(px(60)).child(text("alpha beta gamma")))
                              .child(div().w(px(60)).truncate().child(text("a long label that does not fit"))));
    });
    auto lines = scene();
    ASSERT_GE(lines.size(), 3u);
    // Wrapped at word boundaries into lines of their own.
    int wrapped = 0, cut = 0;
    // Only text lines count. The one with an ellipsis is the truncated label, which must stay on
    // one line. The colour is set on the outer box, so finding it on each line shows that it is
    // inherited.
    for (const auto& l : lines) {
        if (l.rfind("text ", 0) != 0) continue;
        if (l.find("…") != std::string::npos)
            ++cut;
        else
            ++wrapped;
        EXPECT_NE(l.find("#ffffffff"), std::string::npos) << l;
    }
    EXPECT_GE(wrapped, 2);
    EXPECT_EQ(cut, 1);
}

TEST_F(Render, DeferredElementsDrawAboveEverythingElse) {
    open([&](Window&, Context<FnView>&) {
        return AnyElement(div()
                              .flex()
                              .child(div().w(px(10)).h(px(10)).child(deferred(div().w(px(5)).h(px(5)).bg(rgb(0xff0000)))))
                              .child(div().w(px(10)).h(px(10)).bg(rgb(0x00ff00))));
    });
    // The deferred box keeps the position layout gave it, 0,0; only its place in the paint order
    // moves, to after its later sibling.
    EXPECT_EQ(scene(), (std::vector<std::string>{"quad 10,0 10x10 bg=#00ff00ff", "quad 0,0 5x5 bg=#ff0000ff"}));
}

TEST_F(Render, ADuplicateIdIsLoggedAndTheSecondBoxLosesItsState) {
    std::vector<std::string> logged;
    set_log_sink([&](LogLevel, std::string_view m) { logged.emplace_back(m); });
    int clicks = 0;
    open([&](Window&, Context<FnView>&) {
        auto make = [&](float x) {
            return div().id("same").position_absolute().left(px(x)).size(px(20)).on_click([&](const ClickEvent&, Window&, App&) { ++clicks; });
        };
        return AnyElement(div().size_full().child(make(0)).child(make(50)));
    });
    // The sink refers to the local vector, so it is removed before a failed assertion can leave
    // the test.
    set_log_sink({});
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.front().find("\"same\""), std::string::npos);
    click({5, 5});
    click({55, 5});
    EXPECT_EQ(clicks, 1);
}

struct Arm {
    bool armed = false;
};

TEST_F(Render, KeyedStateLivesWhileItsKeyKeepsBeingRendered) {
    bool show = true;
    int made = 0;
    Entity<Arm> seen;
    open([&](Window& w, Context<FnView>& cx) {
        // The closure runs only when the key has no state yet, so made counts creations, not
        // frames.
        if (show) seen = w.use_keyed_state<Arm>("sidebar-titlebar-drag", cx, [&](App&) {
            ++made;
            return Arm{};
        });
        return AnyElement(div().size_full());
    });
    ASSERT_TRUE(seen);
    app.update(seen, [](Arm& a, Context<Arm>&) { a.armed = true; });
    WeakEntity<Arm> weak = seen.downgrade();
    redraw();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(seen.read(app)->armed);
    show = false;
    // A strong handle kept here would hold the entity alive, and the weak one could not show that
    // the window let go of it.
    seen = {};
    redraw();
    EXPECT_FALSE(weak.upgrade());  // the frame that did not render it dropped it
    show = true;
    redraw();
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(seen.read(app)->armed);
}

TEST_F(Render, AnimationValuesFollowTheClockAndANewIdRestarts) {
    int generation = 0;
    std::vector<float> values;
    open([&](Window&, Context<FnView>&) {
        return AnyElement(with_animation<Div>(div().w(px(10)).h(px(10)).bg(rgb(0xffffff)),
                                              ElementId("row-slide-", static_cast<std::size_t>(generation)),
                                              Animation{100ms, linear}, [&](Div&& d, float t) {
                                                  values.push_back(t);
                                                  return std::move(d).opacity(t);
                                              }));
    });
    ASSERT_EQ(values.back(), 0);
    platform.advance_clock(25ms);
    EXPECT_FLOAT_EQ(values.back(), 0.25f);
    EXPECT_NE(scene_text().find("opacity=0.25"), std::string::npos);
    // The clock is now 125 ms into a 100 ms animation, and progress stops at 1 instead of reaching
    // 1.25.
    platform.advance_clock(100ms);
    EXPECT_FLOAT_EQ(values.back(), 1);
    auto frames = window().frames_drawn();
    platform.advance_clock(100ms);
    EXPECT_EQ(window().frames_drawn(), frames);  // finished: no more frames
    // The generation is part of the element id, so the animation has no earlier start under the
    // new id and begins at 0 again.
    generation = 1;
    redraw();
    EXPECT_FLOAT_EQ(values.back(), 0);
}

TEST(Easing, EaseOutQuintStartsFastAndSettles) {
    EXPECT_FLOAT_EQ(ease_out_quint(0), 0);
    EXPECT_FLOAT_EQ(ease_out_quint(1), 1);
    // Matches 1 - (1 - t)^5: half to the fifth power is 0.03125, leaving 0.96875 at the midpoint.
    EXPECT_NEAR(ease_out_quint(0.5f), 1 - 0.03125f, 1e-6);
}

TEST(Placement, TooltipsStayInsideTheWindow) {
    Size window{400, 300};
    // A tip goes 10 right of and 18 below the pointer. When 380+10+100 passes 400 it goes left
    // instead, at 380-10-100 = 270, and when 290+18+30 passes 300 it goes above, at 290-10-30 =
    // 250. A width of 390 fits on neither side of x 200, so x becomes 0.
    Size tip{100, 30};
    // Room below and right of the pointer.
    EXPECT_EQ(Window::place_tooltip(tip, {50, 50}, window), (Bounds{{60, 68}, tip}));
    // At the right edge it flips to the left of the pointer.
    EXPECT_EQ(Window::place_tooltip(tip, {380, 50}, window).origin, (Point{270, 68}));
    // At the bottom edge it flips above.
    EXPECT_EQ(Window::place_tooltip(tip, {50, 290}, window).origin, (Point{60, 250}));
    // Wider than the room on both sides: pinned to the window's edge.
    EXPECT_EQ(Window::place_tooltip({390, 30}, {200, 50}, window).origin.x, 0);
    // Larger than the window: at its top-left corner.
    EXPECT_EQ(Window::place_tooltip({500, 400}, {10, 10}, window).origin, (Point{0, 0}));
}

TEST(Placement, PopoversOpenBelowTheirTriggerOrAboveWhenNoRoom) {
    Size window{400, 300};
    // The trigger ends at x 392 and y 42. A popover leaves a gap of 4, so it opens at y 46, and
    // with right edges aligned at x 392-200 = 192.
    Bounds trigger{{360, 10}, {32, 32}};
    // Right edges aligned, below.
    EXPECT_EQ(Window::place_popover({200, 100}, trigger, true, window).origin, (Point{192, 46}));
    // This trigger ends at y 292, and 292+4+100 passes 300, so the popover goes above, at
    // 260-4-100 = 156.
    Bounds low{{10, 260}, {32, 32}};
    EXPECT_EQ(Window::place_popover({200, 100}, low, false, window).origin, (Point{10, 156}));
    // Left-aligned at the right edge: pushed back inside.
    EXPECT_EQ(Window::place_popover({200, 100}, trigger, false, window).origin.x, 200);
    // An anchored box flips about its point rather than sliding: 380-100 = 280 and 280-50 = 230,
    // where sliding would stop at 300 and 250. The next case passes 250 as the x to flip about,
    // giving 250-100 = 150.
    EXPECT_EQ(Anchored::place({100, 50}, {380, 280}, Corner::TopLeft, {}, window).origin, (Point{280, 230}));
    // A submenu past the right edge flips to the other side of its row.
    EXPECT_EQ(Anchored::place({100, 50}, {380, 20}, Corner::TopLeft, {}, window, 250.f).origin, (Point{150, 20}));
}

TEST_F(Render, TooltipShowsAfterTheDelayAndHidesWhenThePointerLeaves) {
    open([&](Window&, Context<FnView>&) {
        return AnyElement(div().size_full().child(
            div().id("chip").position_absolute().left(px(300)).top(px(0)).w(px(100)).h(px(30)).tooltip([](Window&, App&) {
                return AnyElement(div().w(px(120)).h(px(24)).bg(rgb(0x333333)));
            })));
    });
    move_to({390, 10});
    // Hidden at 400 ms and shown at 550 ms, so the test pins the delay only to that range.
    platform.advance_clock(400ms);
    EXPECT_FALSE(window().tooltip_visible());
    platform.advance_clock(150ms);
    ASSERT_TRUE(window().tooltip_visible());
    // At the window's right edge the tooltip sits left of the pointer.
    EXPECT_NE(scene_text().find("quad 260,28 120x24 bg=#333333ff"), std::string::npos) << scene_text();
    move_to({100, 200});
    EXPECT_FALSE(window().tooltip_visible());
}

// A hover card waits for the pointer that left its box toward it, stays
// while the pointer is over it and goes once the pointer is elsewhere; a
// plain tooltip goes as soon as the pointer leaves its box.
TEST_F(Render, AHoverCardStaysWhileThePointerIsOverIt) {
    open([&](Window&, Context<FnView>&) {
        auto content = [](Window&, App&) { return AnyElement(div().w(px(160)).h(px(60)).bg(rgb(0x333333))); };
        return AnyElement(
            div()
                .size_full()
                .child(div().id("card").position_absolute().left(px(10)).top(px(10)).w(px(100)).h(px(30)).hover_card(content))
                .child(div().id("tip").position_absolute().left(px(10)).top(px(200)).w(px(100)).h(px(30)).tooltip(content)));
    });
    move_to({50, 30});
    platform.advance_clock(600ms);
    ASSERT_TRUE(window().tooltip_visible());
    // The card sits at (60, 48): across the gap, then onto it.
    move_to({58, 44});
    // The pointer is in the gap: below the box, which ends at y 40, and short of the card.
    EXPECT_TRUE(window().tooltip_visible());
    platform.advance_clock(100ms);
    move_to({90, 80});
    platform.advance_clock(600ms);
    EXPECT_TRUE(window().tooltip_visible());
    move_to({300, 150});
    // The pointer is off both the box and the card, which reaches to 220,108, but the card waits
    // out a delay before it goes.
    EXPECT_TRUE(window().tooltip_visible());
    platform.advance_clock(600ms);
    EXPECT_FALSE(window().tooltip_visible());

    move_to({50, 220});
    platform.advance_clock(600ms);
    ASSERT_TRUE(window().tooltip_visible());
    // The same kind of gap, between the box's end at y 230 and the tooltip at 60,238, but a plain
    // tooltip does not wait for the clock.
    move_to({58, 234});
    EXPECT_FALSE(window().tooltip_visible());
}

TEST_F(Render, ATooltipIsAsLargeAsWhatItShowsNotAsTheWindow) {
    open([&](Window&, Context<FnView>&) {
        return AnyElement(div().size_full().child(
            div().id("chip").position_absolute().left(px(10)).top(px(10)).w(px(100)).h(px(30)).tooltip([](Window&, App&) {
                // No size of its own: the padding around the content decides.
                return AnyElement(div().flex_col().p(px(4)).bg(rgb(0x444444)).child(div().w(px(112)).h(px(24))));
            })));
    });
    move_to({50, 20});
    platform.advance_clock(600ms);
    ASSERT_TRUE(window().tooltip_visible());
    // The content is 112x24 with 4 of padding on each side, so 120x32, placed at 50+10, 20+18.
    EXPECT_NE(scene_text().find("quad 60,38 120x32 bg=#444444ff"), std::string::npos) << scene_text();
}

TEST_F(Render, AnIdleWindowDrawsNoFrames) {
    open([&](Window&, Context<FnView>&) { return AnyElement(div().size_full().bg(rgb(0x101010)).child(text("idle"))); });
    auto frames = window().frames_drawn();
    // Five seconds of simulated time in small steps, so a frame asked for by a timer on the way
    // would show in the count.
    for (int i = 0; i < 50; ++i) platform.advance_clock(100ms);
    EXPECT_EQ(window().frames_drawn(), frames);
    move_to({10, 10});  // nothing hoverable: no redraw either
    EXPECT_EQ(window().frames_drawn(), frames);
}

TEST_F(Render, ShouldCloseHooksCanKeepTheWindowOpen) {
    open([&](Window&, Context<FnView>&) { return AnyElement(div()); });
    bool allow = false;
    auto hook = window().on_should_close([&](Window&, App&) { return allow; });
    EXPECT_FALSE(test_window().simulate_close_request());
    EXPECT_EQ(app.window_ids().size(), 1u);
    allow = true;
    EXPECT_TRUE(test_window().simulate_close_request());
    platform.run_until_parked();
    EXPECT_TRUE(app.window_ids().empty());
}

}  // namespace
}  // namespace lorv::ui
