// Parts kept from the last frame: a change of the overlay alone leaves the
// window under it unbuilt, unlaid-out and unpainted, its listeners and
// dispatch nodes still answering; a change of anything it drew from draws
// it anew; and the scene is the one a whole frame would draw.

#include "ui_fixture.hpp"

namespace kept_test_actions {
// Counts how often a kept part is built while something around or inside it changes, and compares
// the scene with one built from scratch. One fixture puts an overlay above the part; the other
// sizes the part by its content inside a scrolling column. A test opens the window, notes the
// counters, makes a change, lets the platform go idle and reads them again. Build counts must be
// read before whole_frame or redraw is called, since those build the part once more.
LORV_UI_ACTION(kept_test, Ping)
}  // namespace kept_test_actions

namespace lorv::ui::testing {
namespace {

using kept_test_actions::Ping;

// The text behind each drawn label. Changing it draws nothing until the entity is notified, which
// the fixtures' setters do.
struct Label {
    std::string text;
};


// The two labels are read in different places, and the tests rest on that: under is read inside
// the kept part's builder, over by the root around it. A change of over therefore builds the root
// again and can leave the part alone.
class Kept : public UiTest {
protected:
    Entity<Label> under = app.new_entity<Label>([](Context<Label>&) { return Label{"tab one"}; });
    Entity<Label> over = app.new_entity<Label>([](Context<Label>&) { return Label{"query"}; });
    // Both handles live in the fixture, so every build attaches the same ones and the focus
    // carries over from frame to frame.
    FocusHandle field = FocusHandle::make();
    FocusHandle button = FocusHandle::make();
    int under_builds = 0;
    int clicks = 0;
    int pings = 0;
    bool overlay_shown = true;

    void open_window() {
        // Runs for every frame the view is built in, including those that keep the part; only the
        // inner builder is skipped then.
        open([this](Window& window, Context<FnView>& cx) {
            auto root = div().size_full().flex().flex_col().bg(rgb(0x101010));
            root.child(AnyElement(kept(window, "under",
                                       [this](Window&, App& a) {
                                           // Runs only when the part is really built, so an
                                           // unchanged count means that it was kept.
                                           ++under_builds;
                                           // Reading here ties the part to this label: a notify on
                                           // it has to build the part again.
                                           const Label* l = under.read(a);
                                           return AnyElement(
                                               div()
                                                   .size_full()
                                                   .flex()
                                                   .flex_col()
                                                   .child(div()
                                                              .id("under-button")
                                                              .track_focus(button)
                                                              .on_action<Ping>([this](const Ping&, Window&, App&) { ++pings; })
                                                              .w(px(100))
                                                              .h(px(20))
                                                              .bg(rgb(0x3030ff))
                                                              .on_click([this](const ClickEvent&, Window&, App&) { ++clicks; }))
                                                   .child(text(l ? l->text : "")));
                                       })
                                      .flex_grow(1)
                                      .min_h(px(0))));
            if (overlay_shown) {
                // Read outside the kept builder on purpose; moved inside, each change of the
                // overlay's text would concern the part too.
                const Label* o = over.read(cx.app());
                // Positioned absolutely, so it takes no room in the column and the part keeps its
                // bounds whether or not the overlay is shown.
                root.child(div()
                               .id("overlay")
                               .position_absolute()
                               .top(px(100))
                               .left(px(0))
                               .w(px(200))
                               .h(px(100))
                               .occlude()
                               .track_focus(field)
                               .bg(rgb(0xeeeeee))
                               .child(text(o ? o->text : "")));
            }
            return AnyElement(std::move(root));
        });
    }

    void set(Entity<Label>& label, std::string text) {
        label.update(app, [&](Label& l, Context<Label>& cx) {
            // Changes the text first, then notifies, so the frame that follows reads the new
            // value.
            l.text = std::move(text);
            cx.notify();
        });
        // Draws before returning, so several calls in a row make one frame each and are not merged
        // into one.
        platform.run_until_parked();
    }

    // The scene a whole frame draws now, every part built again.
    std::string whole_frame() {
        // Naming no entity, this leaves no part kept, so the scene returned owes nothing to
        // earlier frames.
        redraw();
        return scene_text();
    }
};

TEST_F(Kept, AChangeOfTheOverlayAloneKeepsTheWindowUnderIt) {
    open_window();
    window().focus(field);
    platform.run_until_parked();
    // Taken after the focus change has settled, because that change builds the part as well.
    const int builds = under_builds;
    const auto kept = window().parts_kept();
    const auto frames = window().frames_drawn();
    // Three texts mean three notifies and three frames, so the kept and drawn counters both rise
    // by exactly three.
    for (const char* q : {"q", "qu", "que"}) set(over, q);
    EXPECT_EQ(under_builds, builds);
    EXPECT_EQ(window().parts_kept(), kept + 3);
    EXPECT_EQ(window().frames_drawn(), frames + 3);
    const std::string shown = scene_text();
    EXPECT_NE(shown.find("que"), std::string::npos) << shown;
    EXPECT_NE(shown.find("tab one"), std::string::npos) << shown;
    // Exactly what building everything again draws.
    EXPECT_EQ(shown, whole_frame());
    // Shows that the comparison scene did come from a new build and not from the kept part again.
    EXPECT_EQ(under_builds, builds + 1);
}

TEST_F(Kept, AChangeUnderTheOverlayReachesTheScreen) {
    open_window();
    window().focus(field);
    set(over, "a");
    // Read after an overlay change, so the builds for opening and focusing are already behind it.
    const int builds = under_builds;
    set(under, "renamed tab");
    EXPECT_EQ(under_builds, builds + 1);
    const std::string shown = scene_text();
    EXPECT_NE(shown.find("renamed tab"), std::string::npos) << shown;
    // The old title must be gone as well, or a stale kept part could still be drawn along with the
    // new one.
    EXPECT_EQ(shown.find("tab one"), std::string::npos) << shown;
    // Kept again from the next keystroke on, with the new title.
    set(over, "ab");
    // Still one build in total: the rebuilt part is kept at the very next overlay change.
    EXPECT_EQ(under_builds, builds + 1);
    EXPECT_NE(scene_text().find("renamed tab"), std::string::npos);
}

// Each case changes something other than the overlay's text alone, and the part must be built
// again rather than kept.
TEST_F(Kept, WhatTheWindowCannotTellApartDrawsThePartAnew) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"a refresh naming nothing", [this] { window().refresh(); }},
        {"the focus moved", [this] { window().focus(button); }},
        {"the window resized", [this] { test_window().simulate_resize({420, 300}); }},
        {"the pointer moved", [this] { test_window().simulate(MouseMoveEvent{{50, 10}, std::nullopt, {}}); }},
        {"the overlay went away", [this] {
             // The flag is a plain bool that nothing watches; the set after it sends the notify
             // that draws the frame.
             overlay_shown = false;
             set(over, "gone");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case clears this, so it is reset before every window is opened.
        overlay_shown = true;
        open_window();
        window().focus(field);
        set(over, "x");
        // Counts from a settled frame with the overlay up, so only the case's own change can raise
        // it.
        const int builds = under_builds;
        c.change();
        // The changes only ask for a frame; it is drawn here.
        platform.run_until_parked();
        // At least once: a focus given back or a hover moved asks for more.
        EXPECT_GT(under_builds, builds);
        EXPECT_EQ(scene_text(), whole_frame());
    }
}

TEST_F(Kept, AKeptPartsListenersAndDispatchNodesStillAnswer) {
    open_window();
    window().focus(button);
    platform.run_until_parked();
    const int builds = under_builds;
    set(over, "one");
    set(over, "two");
    // A precondition: had the part been built again, its listeners would be new and the rest would
    // prove nothing about kept ones.
    ASSERT_EQ(under_builds, builds);
    // Inside the button, which is 100 by 20 at the window's top left corner and clear of the
    // overlay that starts at y 100.
    click({50, 10});
    EXPECT_EQ(clicks, 1);
    // The focused button's action listener, on a node the kept frame moved.
    EXPECT_TRUE(window().dispatch_action(Ping{}));
    EXPECT_EQ(pings, 1);
    // Its hitbox is still under the overlay's: a press on the overlay is not its.
    click({50, 150});
    EXPECT_EQ(clicks, 1);
}

// A terminal's cells under the overlay: their region is painted again on
// its own while the part is kept, and the next kept frame shows the new cells.
TEST_F(Kept, ARegionPaintedAgainInsideAKeptPartIsWhatTheNextFrameKeeps) {
    const EntityId cells = over.id() + 1000;  // names the region; no entity is read
    // Shared with the paint closure, which reads it when it runs, so a new value shows without
    // building the part again.
    auto count = std::make_shared<int>(1);
    open([this, cells, count](Window& window, Context<FnView>& cx) {
        const Label* o = over.read(cx.app());
        auto root = div().size_full().flex().flex_col();
        root.child(AnyElement(kept(window, "under",
                                   [this, cells, count](Window&, App&) {
                                       ++under_builds;
                                       return AnyElement(div().size_full().child(canvas([cells, count](Bounds, Window& w, App&) {
                                           // Registers the drawing under an id of its own, which
                                           // lets app.repaint run just this closure later.
                                           w.paint_region(cells, [count](Window& w, App&) {
                                               // Draws one square every 10 pixels, so a count of 3
                                               // puts them at x 0, 10 and 20.
                                               for (int i = 0; i < *count; ++i) {
                                                   Quad q;
                                                   q.bounds = {{10 * float(i), 0}, {5, 5}};
                                                   q.background = rgb(0x00ff00);
                                                   w.paint_quad(q);
                                               }
                                               return true;
                                           });
                                       })));
                                   })
                                  .flex_grow(1)));
        root.child(div().position_absolute().top(px(100)).w(px(100)).h(px(50)).bg(rgb(0xeeeeee)).child(text(o ? o->text : "")));
        return AnyElement(std::move(root));
    });
    set(over, "a");
    const int builds = under_builds;
    const auto frames = window().frames_drawn();
    *count = 3;
    // Repaints by the region's id. A plain refresh would build the whole part again and hide what
    // is being tested.
    app.repaint(cells);
    platform.run_until_parked();
    EXPECT_EQ(window().frames_drawn(), frames + 1);
    set(over, "ab");
    // Covers both steps since the count was taken: neither the repaint nor the overlay change
    // built the part.
    EXPECT_EQ(under_builds, builds);
    const auto shown = scene();
    // The square at x 20 exists only with the new count, and finding it exactly once shows the
    // region was not drawn twice.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "quad 20,0 5x5 bg=#00ff00ff"), 1) << scene_text();
    EXPECT_EQ(scene_text(), whole_frame());
}

// A page in a scrolling column, sized by what it shows.
class KeptBySize : public UiTest {
protected:
    // Shown above the page and read outside its builder, so changing it draws a frame without
    // touching the page.
    Entity<Label> note = app.new_entity<Label>([](Context<Label>&) { return Label{"note"}; });
    int page_builds = 0;
    // The page's builder uses this plain int, and no notify goes with it, so a test that changes
    // it must also change inputs.
    int rows = 3;
    // Stands for what the page is built from: the same value lets it be kept, another value builds
    // it again.
    std::uint64_t inputs = 1;

    void open_window() {
        open([this](Window& window, Context<FnView>& cx) {
            const Label* n = note.read(cx.app());
            auto column = div().id("column").size_full().flex().flex_col().overflow_y_scroll();
            column.child(text(n ? n->text : ""));
            column.child(AnyElement(kept(window, "page",
                                         [this](Window&, App&) {
                                             ++page_builds;
                                             auto page = div().flex().flex_col();
                                             for (int i = 0; i < rows; ++i)
                                                 page.child(div().h(px(30)).bg(rgb(0x202020 + std::uint32_t(i))));
                                             return AnyElement(std::move(page));
                                         })
                                        .inputs(inputs)
                                        .sized_by_content()
                                        .w_full()));
            // Follows the page in the column, so its y position reveals the height the layout used
            // for the page.
            column.child(div().h(px(10)).bg(rgb(0xff0000)));
            return AnyElement(std::move(column));
        });
    }

    void set_note(std::string text) {
        note.update(app, [&](Label& l, Context<Label>& cx) {
            l.text = std::move(text);
            cx.notify();
        });
        platform.run_until_parked();
    }
};

TEST_F(KeptBySize, KeptWithTheSizeItsContentAskedFor) {
    open_window();
    const int builds = page_builds;
    // The new note is still a single line, so the page's position does not change either.
    set_note("another note");
    EXPECT_EQ(page_builds, builds);
    const std::string shown = scene_text();
    // The box after the page sits below its three rows, as when it was built.
    EXPECT_NE(shown.find("quad 0,108.2 400x10 bg=#ff0000ff"), std::string::npos) << shown;
    // Builds the page for real; an equal scene means that the size remembered for the kept page
    // was the right one.
    redraw();
    EXPECT_EQ(scene_text(), shown);
}

TEST_F(KeptBySize, OtherInputsBuildItAgainAndItsNewSizeMovesWhatFollows) {
    open_window();
    const int builds = page_builds;
    rows = 4;
    // Changed along with rows; the different value is what makes the page's builder run and see
    // the fourth row.
    inputs = 2;
    // The text is the same as before, but set_note notifies regardless, and that draws the frame.
    set_note("note");
    EXPECT_EQ(page_builds, builds + 1);
    // The line of text takes 18.2 and four rows of 30 take 120, so the box moves from 108.2 to
    // 138.2.
    EXPECT_NE(scene_text().find("quad 0,138.2 400x10 bg=#ff0000ff"), std::string::npos) << scene_text();
}

}  // namespace
}  // namespace lorv::ui::testing
