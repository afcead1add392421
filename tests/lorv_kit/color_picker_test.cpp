// The colour picker: its swatch names the colour in hex, and a slider of
// its panel reports the colour with that one channel moved, opaque.

#include "kit_fixture.hpp"
#include "lorv_kit/color_picker.hpp"

namespace lorv::kit {
namespace {

TEST(ColorPicker, NamesItsColourInHex) {
    EXPECT_EQ(hex_text(ui::Rgba{0xd1, 0x24, 0x2f, 0xff}.to_hsla()), "#D1242F");
    // Alpha is not part of it.
    EXPECT_EQ(hex_text(ui::Rgba{0x00, 0x80, 0xff, 0x10}.to_hsla()), "#0080FF");
}

class ColorPickerTest : public testing::KitTest {
protected:
    std::vector<ui::Hsla> reported;
    ui::Hsla start = ui::Rgba{0xd1, 0x24, 0x2f, 0xff}.to_hsla();
    // As a caller does: the reported colour is the one shown next frame.
    bool keeps = false;
    void open_picker() {
        open([this](ui::Window&, ui::Context<FnView>&) {
            return ui::AnyElement(ui::div().flex().p(ui::px(10)).child(probe("picker", ColorPicker("red").value(start).on_change([this](ui::Hsla c, ui::Window& w, ui::App&) {
                reported.push_back(c);
                if (!keeps) return;
                start = c;
                w.refresh();
            }))));
        });
    }
    ui::Point text_at(const std::string& quoted) {
        const std::string s = scene_text();
        const auto at = s.find(quoted);
        EXPECT_NE(at, std::string::npos) << quoted;
        float x = 0, y = 0;
        if (at != std::string::npos) std::sscanf(s.c_str() + s.rfind("text ", at), "text %f,%f", &x, &y);
        return {x, y};
    }
};

TEST_F(ColorPickerTest, ASliderMovesOneChannel) {
    open_picker();
    EXPECT_TRUE(has("\"#D1242F\""));
    EXPECT_FALSE(has("\"H\""));
    click(center("picker"));
    ASSERT_TRUE(has("\"H\""));
    // A press on the lightness slider, near its start: darker, same hue
    // and saturation.
    const ui::Point l = text_at("\"L\"");
    press({l.x + 30, l.y - 4});
    ASSERT_FALSE(reported.empty());
    const ui::Hsla c = reported.back();
    EXPECT_FLOAT_EQ(c.h, start.h);
    EXPECT_FLOAT_EQ(c.s, start.s);
    EXPECT_LT(c.l, start.l);
    EXPECT_EQ(c.a, 1.f);
}

// The knob follows the pointer while the button is held, from the press on
// the knob itself; the channels not dragged stay as they were.
TEST_F(ColorPickerTest, AKnobIsDraggedAlongItsTrack) {
    keeps = true;
    open_picker();
    click(center("picker"));
    ASSERT_TRUE(has("\"H\""));
    const ui::Hsla before = start;
    const ui::Point l = text_at("\"L\"");
    // The track runs between the letter's column and the value's; the
    // knob sits at the colour's lightness.
    const ui::Point knob{l.x + 27 + before.l * 128, l.y - 4};
    press(knob);
    drag_to({knob.x + 40, knob.y});
    ASSERT_GE(reported.size(), 2u);
    EXPECT_GT(start.l, before.l + 0.15f);
    drag_to({knob.x - 60, knob.y});
    EXPECT_LT(start.l, before.l - 0.25f);
    EXPECT_FLOAT_EQ(start.h, before.h);
    EXPECT_FLOAT_EQ(start.s, before.s);
    // The panel is still open, showing the dragged value.
    EXPECT_TRUE(has("\"" + hex_text(start) + "\""));
    release({knob.x - 60, knob.y});
    const ui::Hsla dropped = start;
    drag_to({knob.x + 60, knob.y});
    EXPECT_FLOAT_EQ(start.l, dropped.l);
}

}  // namespace
}  // namespace lorv::kit
