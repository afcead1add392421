// The Appearance page's numbers to a screen reader: each stepper a spin
// button and each slider a slider, named by its row, with its number, its
// bounds and step, and its text as drawn (a font size with its unit); a
// step the client takes reads anew.

#include "appearance_fixture.hpp"

namespace {

using namespace appearance_testing;
using namespace lorv::ui;

class AppearanceAccess : public AppearanceTest {
protected:
    const AccessNode* control(AccessRole role, const std::string& name) {
        window().refresh();
        frame();
        const auto& tree = window().access_tree();
        const int i = tree.find_if([&](const AccessNode& n) { return n.info.role == role && n.info.name == name; });
        return i < 0 ? nullptr : &tree.nodes[static_cast<std::size_t>(i)];
    }
};

TEST_F(AppearanceAccess, ANumberReadsAsDrawnWithItsBoundsAndStep) {
    app.set_accessibility_active(true);
    on_state([](w::LorvApp& s, auto& cx) { s.set_font_size(18, cx); });
    on_root([](rv::RootView&, auto& cx) {
        lorv_app::config::change(cx.app(), [](lorv_core::config::Config& c) { c.window_opacity = 0.8f; });
        cx.notify();
    });
    frame();
    struct Case {
        AccessRole role;
        const char* name;
        const char* text;
        double min, max, step;
    } cases[] = {
        {AccessRole::SpinButton, "Font size", "18 px", 4, 256, 1},
        {AccessRole::SpinButton, "Interface font size", "16 px", 12, 24, 1},
        {AccessRole::SpinButton, "Line height", "1.40", 0.5, 4, 0.05},
        {AccessRole::SpinButton, "Blink interval", "0.53s", 0.1, 2, 0.05},
        {AccessRole::Slider, "Opacity", "80%", 0.2, 1, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AccessNode* n = control(c.role, c.name);
        ASSERT_TRUE(n && n->info.value && n->info.text);
        EXPECT_EQ(n->info.value->text, c.text);
        EXPECT_EQ(n->info.text->text(), c.text);
        EXPECT_NEAR(n->info.value->min, c.min, 1e-6);
        EXPECT_NEAR(n->info.value->max, c.max, 1e-6);
        EXPECT_NEAR(n->info.value->step, c.step, 1e-6);
    }
    // The client's increase steps the font size; it then reads its new size.
    const AccessNode* size = control(AccessRole::SpinButton, "Font size");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->info.value->current, 18);
    EXPECT_TRUE(window().run_access_action(size->key, "increase"));
    frame();
    size = control(AccessRole::SpinButton, "Font size");
    ASSERT_TRUE(size && size->info.text);
    EXPECT_EQ(size->info.text->text(), "19 px");
    EXPECT_EQ(size->info.value->current, 19);
}

}  // namespace
