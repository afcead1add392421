// Sliders: values on linear and logarithmic scales, presses and drags on
// the track, the keyboard, and ranges.

#include "kit_fixture.hpp"
#include "lorv_kit/slider.hpp"

namespace lorv::kit {
namespace {

TEST(SliderScale, MapsValuesToTheTrackLinearlyAndLogarithmically) {
    SliderScale lin{0, 200, false, 0};
    EXPECT_FLOAT_EQ(lin.fraction(50), 0.25f);
    EXPECT_FLOAT_EQ(lin.value(0.5f), 100);
    SliderScale log{1, 10000, true, 0};
    EXPECT_NEAR(log.fraction(100), 0.5f, 1e-5);
    EXPECT_NEAR(log.value(0.25f), 10, 1e-3);
    EXPECT_NEAR(log.value(0.75f), 1000, 1e-1);
    EXPECT_FLOAT_EQ(log.fraction(0.5f), 0);  // below the minimum
    EXPECT_FLOAT_EQ(log.value(2), 10000);
    SliderScale stepped{0, 10, false, 2};
    EXPECT_FLOAT_EQ(stepped.value(0.33f), 4);
}

class SliderTest : public testing::KitTest {
protected:
    float low = 10, high = 1000;
    bool range = false;
    void open_slider(SliderScale scale) {
        open([this, scale](ui::Window&, ui::Context<FnView>&) {
            Slider s = Slider("volume").scale(scale).on_change([this](float l, float h, ui::Window& w, ui::App&) {
                low = l;
                high = h;
                w.refresh();
            });
            if (range)
                s.range(low, high);
            else
                s.value(low);
            return ui::AnyElement(ui::div().flex().p(ui::px(20)).child(ui::div().w(ui::px(214)).child(std::move(s))));
        });
    }
};

TEST_F(SliderTest, PressesAndDragsSetValuesOnALogScale) {
    open_slider({1, 10000, true, 0});
    // The track runs from x 27 to 227 (7 px of room for the thumb each side).
    click({127, 30});
    EXPECT_NEAR(low, 100, 1);
    press({77, 30});
    EXPECT_NEAR(low, 10, 0.2);
    drag_to({177, 30});
    EXPECT_NEAR(low, 1000, 10);
    drag_to({400, 30});  // past the end
    EXPECT_FLOAT_EQ(low, 10000);
    release({400, 30});
    drag_to({27, 30});  // no longer dragging
    EXPECT_FLOAT_EQ(low, 10000);
    key("tab");
    key("home");
    EXPECT_FLOAT_EQ(low, 1);
    key("right");
    EXPECT_NEAR(low, std::pow(10000.f, 0.01f), 1e-3);
}

TEST_F(SliderTest, ARangeMovesTheNearerThumbAndKeepsItsEndsInOrder) {
    range = true;
    low = 20;
    high = 80;
    open_slider({0, 100, false, 1});
    click({27 + 200 * 0.3f, 30});
    EXPECT_FLOAT_EQ(low, 30);
    EXPECT_FLOAT_EQ(high, 80);
    click({27 + 200 * 0.9f, 30});
    EXPECT_FLOAT_EQ(high, 90);
    key("tab");
    key("shift-left");
    EXPECT_FLOAT_EQ(high, 89);
    key("end");
    EXPECT_FLOAT_EQ(low, 89);  // the low end stops at the high one
}

// The ring around a focused thumb must stand apart from the thumb's own
// border, which is drawn in the accent the ring also uses.
TEST_F(SliderTest, AFocusedSliderDrawsItsRing) {
    open_slider({0, 100, false, 1});
    const std::string unfocused = scene_text();
    key("tab");
    const std::string focused = scene_text();
    EXPECT_NE(focused, unfocused);
    EXPECT_NE(focused.find(ui::to_string(theme().color(Slot::Ring))), std::string::npos);
}

}  // namespace
}  // namespace lorv::kit
