// Scroll bars: the thumb's place and length, dragging it, pressing the
// track, and scroll containers that lay the bar over their content.

#include "kit_fixture.hpp"
#include "lorv_kit/scrollbar.hpp"

namespace lorv::kit {
namespace {

TEST(Scrollbar, ThumbFollowsTheOffsetAndKeepsAMinimumLength) {
    EXPECT_FALSE(thumb_for(100, 100, 100, 0));  // nothing to scroll
    auto t = thumb_for(100, 100, 400, 0);
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(t->length, 25);
    EXPECT_FLOAT_EQ(t->top, 0);
    EXPECT_FLOAT_EQ(thumb_for(100, 100, 400, 300)->top, 75);
    EXPECT_FLOAT_EQ(thumb_for(100, 100, 100000, 0)->length, 20);
    EXPECT_FLOAT_EQ(thumb_for(100, 100, 400, 9999)->top, 75);
}

class ScrollArea : public testing::KitTest {
protected:
    ui::ScrollHandle handle;
    void SetUp() override {
        KitTest::SetUp();
        open([this](ui::Window&, ui::Context<FnView>&) {
            auto rows = ui::div().flex_col();
            for (int i = 0; i < 50; ++i) rows.child(ui::div().h(ui::px(20)).flex_none().child(ui::text("line " + std::to_string(i))));
            return ui::AnyElement(ui::div().flex().w(ui::px(200)).h(ui::px(200)).child(scroll_area("area", handle, std::move(rows))));
        });
    }
    // The thumb quad: the one 6 px wide at the right edge.
    std::optional<ui::Bounds> thumb() {
        for (const auto& l : scene()) {
            float x = 0, y = 0, w = 0, h = 0;
            if (std::sscanf(l.c_str(), "quad %f,%f %fx%f", &x, &y, &w, &h) == 4 && w == 6) return ui::Bounds{{x, y}, {w, h}};
        }
        return std::nullopt;
    }
};

TEST_F(ScrollArea, TheThumbShowsOnHoverAndDraggingItScrollsTheContent) {
    EXPECT_FALSE(thumb());  // hidden until the pointer is over the area
    move_to({100, 100});
    auto t = thumb();
    ASSERT_TRUE(t) << scene_text();
    EXPECT_NEAR(t->size.height, 196.f * 200 / 1000, 0.5);  // the track is inset 2 px at each end
    press(t->center());
    drag_to({t->center().x, t->center().y + 500});
    release({t->center().x, t->center().y + 500});
    EXPECT_FLOAT_EQ(handle.offset().y, -(1000 - 200));
    EXPECT_TRUE(has("\"line 49\""));
    // A press on the track near the top moves the thumb there.
    move_to({100, 100});
    click({t->center().x, 5});
    EXPECT_GT(handle.offset().y, -100);
}

}  // namespace
}  // namespace lorv::kit
