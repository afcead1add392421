// Regions painted again on their own: a repaint of an entity's region
// replaces just its primitives and builds nothing else, and anything that
// needs more falls back to a whole frame.

#include "ui_fixture.hpp"

namespace lorv::ui::testing {
namespace {

struct Cells {
    int count = 1;
    bool paintable_alone = true;
};

class Regions : public UiTest {
protected:
    Entity<Cells> first = app.new_entity<Cells>([](Context<Cells>&) { return Cells{}; });
    Entity<Cells> second = app.new_entity<Cells>([](Context<Cells>&) { return Cells{}; });
    int renders = 0;

    // A quad for each of `cells.count`, in a row from `x`, as a region.
    static Canvas cells_canvas(Entity<Cells> cells, float x) {
        return canvas([cells, x](Bounds, Window& w, App&) {
            w.paint_region(cells.id(), [cells, x](Window& w, App& a) {
                const Cells* c = cells.read(a);
                if (!c || !c->paintable_alone) return false;
                for (int i = 0; i < c->count; ++i) {
                    Quad q;
                    q.bounds = {{x + 10 * float(i), 0}, {5, 5}};
                    q.background = rgb(0x00ff00);
                    w.paint_quad(q);
                }
                return true;
            });
        });
    }

    void open_two_regions() {
        open([this](Window&, Context<FnView>&) {
            ++renders;
            return AnyElement(div()
                                  .size_full()
                                  .bg(rgb(0x101010))
                                  .child(div().w(px(100)).h(px(20)).overflow_hidden().child(cells_canvas(first, 0)))
                                  .child(div().w(px(100)).h(px(20)).child(cells_canvas(second, 200)))
                                  .child(div().w(px(10)).h(px(10)).bg(rgb(0xff0000))));
        });
    }

    void set(Entity<Cells>& cells, int count, bool alone = true) {
        cells.update(app, [&](Cells& c, Context<Cells>& cx) {
            c.count = count;
            c.paintable_alone = alone;
            cx.repaint();
        });
        platform.run_until_parked();
    }
};

TEST_F(Regions, ARepaintReplacesOnlyTheRegionAndRendersNothingElse) {
    open_two_regions();
    const int rendered = renders;
    const auto frames = window().frames_drawn();
    set(first, 3);
    set(second, 2);
    set(first, 2);  // shorter again: the second region has moved twice
    EXPECT_EQ(renders, rendered);
    EXPECT_EQ(window().frames_drawn(), frames + 3);
    const std::vector<std::string> expected{
        "quad 0,0 400x300 bg=#101010ff",
        "clip 0,0 100x20",
        "quad 0,0 5x5 bg=#00ff00ff",
        "quad 10,0 5x5 bg=#00ff00ff",
        "unclip",
        "quad 200,0 5x5 bg=#00ff00ff",
        "quad 210,0 5x5 bg=#00ff00ff",
        "quad 0,40 10x10 bg=#ff0000ff",
    };
    // The repaint painted under the mask it was first painted under: the
    // first region's quads beyond its box's width are not drawn.
    set(first, 12);
    auto shown = scene();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "quad 90,0 5x5 bg=#00ff00ff"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "quad 100,0 5x5 bg=#00ff00ff"), 0);
    set(first, 2);
    EXPECT_EQ(scene(), expected);
    // A whole frame paints the same.
    redraw();
    EXPECT_EQ(scene(), expected);
    EXPECT_EQ(renders, rendered + 1);
}

TEST_F(Regions, ARepaintIsDrawnWhenItsUpdateEndsWithoutAskingForAFrame) {
    open_two_regions();
    const auto frames = window().frames_drawn();
    first.update(app, [](Cells& c, Context<Cells>& cx) {
        c.count = 2;
        cx.repaint();
    });
    // Shown before the event loop turns again: no frame waits in the queue.
    EXPECT_EQ(window().frames_drawn(), frames + 1);
    EXPECT_FALSE(test_window().frame_requested());
    auto shown = scene();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "quad 10,0 5x5 bg=#00ff00ff"), 1);
    // A later whole frame leaves nothing behind to draw again.
    redraw();
    EXPECT_FALSE(test_window().frame_requested());
}

TEST_F(Regions, ARegionThatCannotPaintAloneGetsAWholeFrame) {
    open_two_regions();
    const int rendered = renders;
    set(first, 2, false);
    EXPECT_EQ(renders, rendered + 1);
    auto shown = scene();
    // Painted in the whole frame (a region paints there whatever it returns).
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "quad 10,0 5x5 bg=#00ff00ff"), 0);
    set(first, 2, true);
    EXPECT_EQ(renders, rendered + 1);
    shown = scene();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "quad 10,0 5x5 bg=#00ff00ff"), 1);
}

TEST_F(Regions, ANotifyWithTheRepaintDrawsAWholeFrame) {
    open_two_regions();
    const int rendered = renders;
    view.update(app, [](FnView&, Context<FnView>& cx) { cx.notify(); });
    set(first, 3);
    EXPECT_EQ(renders, rendered + 1);
    auto shown = scene();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "quad 20,0 5x5 bg=#00ff00ff"), 1);
}

TEST_F(Regions, AnEntityDrawnOutsideARegionIsRedrawnWhole) {
    int renders_here = 0;
    open([&](Window&, Context<FnView>&) {
        ++renders_here;
        const Cells* c = first.read(app);
        return AnyElement(div().size_full().child(text(std::to_string(c ? c->count : 0))));
    });
    const int rendered = renders_here;
    set(first, 7);
    EXPECT_EQ(renders_here, rendered + 1);
    EXPECT_NE(scene_text().find("\"7\""), std::string::npos) << scene_text();
}

}  // namespace
}  // namespace lorv::ui::testing
