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
    void open_picker() {
        open([this](ui::Window&, ui::Context<FnView>&) {
            return ui::AnyElement(ui::div().flex().p(ui::px(10)).child(probe(
                "picker", ColorPicker("red").value(start).on_change([this](ui::Hsla c, ui::Window&, ui::App&) { reported.push_back(c); }))));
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

}  // namespace
}  // namespace lorv::kit
