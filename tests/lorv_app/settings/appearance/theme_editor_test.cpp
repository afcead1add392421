// The custom theme editor: "Duplicate to edit" naming its copies, an edit
// shown at once and written 300 ms after the last of a burst, and the
// guard that drops an edit once another theme is in force, so no picker
// ever writes into another theme's file.

#include <fstream>
#include <sstream>

#include "appearance_fixture.hpp"
#include "lorv_app/settings/appearance/theme_choice.hpp"
#include "lorv_app/settings/appearance/theme_editor.hpp"
#include "lorv_app/theme/theme_files.hpp"

namespace {

using namespace appearance_testing;
using Kind = ap::ThemeEdit::Kind;

class ThemeEditorTest : public AppearanceTest {
protected:
    std::filesystem::path themes() { return *lorv_core::config::config_dir() / "themes"; }
    std::string file(const std::string& id) {
        std::ifstream in(themes() / (id + ".yaml"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    th::Theme read(const std::string& id) { return *th::load_yaml_theme(themes() / (id + ".yaml")); }
    lorv::ui::Hsla red() { return th::to_hsla(0xff0000); }
};

TEST_F(ThemeEditorTest, DuplicatingNamesEachCopyAfterItsSource) {
    config().theme_preset = "light";
    ASSERT_FALSE(page()->editor);
    EXPECT_TRUE(shows("Duplicate to edit"));
    auto first = ap::duplicate_theme(app, window_id);
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_EQ(*first, "light-custom");
    EXPECT_EQ(read("light-custom").name, "Light (custom)");
    EXPECT_EQ(in_force(), "light-custom");
    EXPECT_EQ(saved().theme_preset, "light-custom");
    // The copy can be edited: the editor took the invitation's place.
    ASSERT_TRUE(page()->editor);
    EXPECT_EQ(page()->editor->theme_id, "light-custom");
    EXPECT_FALSE(shows("Duplicate to edit"));
    // Copies of the same built-in count on.
    ap::set_preset(app, window_id, "light");
    EXPECT_EQ(*ap::duplicate_theme(app, window_id), "light-custom-2");
    ap::set_preset(app, window_id, "light");
    EXPECT_EQ(*ap::duplicate_theme(app, window_id), "light-custom-3");
    // A source already named a copy is not copied to "-custom-custom".
    EXPECT_EQ(ap::duplicate_id("nord-custom-custom", themes()), "nord-custom");
    EXPECT_EQ(ap::duplicate_name("Nord (custom) (custom)"), "Nord (custom)");
}

TEST_F(ThemeEditorTest, AnEditShowsAtOnceAndIsWrittenAfterTheLastOfABurst) {
    ASSERT_TRUE(ap::duplicate_theme(app, window_id));
    const std::string before = file("light-custom");
    ap::change_color(app, window_id, {Kind::Ansi, 1}, th::to_hsla(0x880000));
    ap::change_color(app, window_id, {Kind::Ansi, 1}, red());
    // In force in memory, the file not yet written.
    EXPECT_EQ(th::by_id(app, "light-custom").ansi[1], (th::AnsiColour{0xff, 0, 0}));
    EXPECT_EQ(file("light-custom"), before);
    platform.advance_clock(ap::kThemeWriteDelay / 2);
    frame();
    EXPECT_EQ(file("light-custom"), before);
    platform.advance_clock(ap::kThemeWriteDelay);
    frame();
    EXPECT_EQ(read("light-custom").ansi[1], (th::AnsiColour{0xff, 0, 0}));
    // The picker keeps the user's colour.
    EXPECT_EQ(th::from_hsla(page()->editor->ansi[1].color), 0xff0000u);
    // A picked background is one solid colour.
    ap::change_color(app, window_id, {Kind::Background, 0}, th::to_hsla(0x101010));
    ap::flush_theme_writes(app);
    EXPECT_EQ(read("light-custom").background, th::Fill(th::Solid{0x101010}));
}

TEST_F(ThemeEditorTest, AnEditForAThemeNoLongerInForceIsDropped) {
    ASSERT_TRUE(ap::duplicate_theme(app, window_id));
    ap::set_preset(app, window_id, "light");
    ASSERT_TRUE(ap::duplicate_theme(app, window_id));  // light-custom-2, now in force
    const std::string first = file("light-custom"), second = file("light-custom-2");
    // The editor is built for light-custom-2; another window (or the
    // palette) puts light-custom in force without telling it.
    config().theme_preset = "light-custom";
    ap::change_color(app, window_id, {Kind::Ansi, 1}, red());
    ap::flush_theme_writes(app);
    settle();
    EXPECT_EQ(file("light-custom"), first);
    EXPECT_EQ(file("light-custom-2"), second);
    // The editor now edits what is in force.
    ASSERT_TRUE(page()->editor);
    EXPECT_EQ(page()->editor->theme_id, "light-custom");
    // A preview of a built-in: nothing to edit, and nothing is written.
    ap::preview_preset(app, window_id, "dark");
    ap::change_color(app, window_id, {Kind::Ansi, 1}, red());
    ap::flush_theme_writes(app);
    EXPECT_EQ(file("light-custom"), first);
    EXPECT_FALSE(page()->editor);
}

TEST_F(ThemeEditorTest, ImagesAreChosenAndRemovedWithTheirOpacity) {
    ASSERT_TRUE(ap::duplicate_theme(app, window_id));
    const std::filesystem::path image = themes() / "wall.png";
    std::ofstream(image) << "png";
    ap::choose_theme_image(app, window_id, image);
    ASSERT_TRUE(read("light-custom").background_image);
    EXPECT_FLOAT_EQ(read("light-custom").background_image->opacity, ap::kDefaultImageOpacity);
    ASSERT_TRUE(page()->editor->image_opacity);
    EXPECT_TRUE(shows("Image opacity"));
    EXPECT_TRUE(shows("30%"));
    ap::change_image_opacity(app, window_id, 0.55f);
    ap::flush_theme_writes(app);
    EXPECT_NEAR(read("light-custom").background_image->opacity, 0.55f, 1e-4);
    // Another image keeps the opacity; removing drops image and slider.
    ap::choose_theme_image(app, window_id, image);
    EXPECT_NEAR(read("light-custom").background_image->opacity, 0.55f, 1e-4);
    ap::remove_theme_image(app, window_id);
    EXPECT_FALSE(read("light-custom").background_image);
    EXPECT_FALSE(page()->editor->image_opacity);
}

TEST_F(ThemeEditorTest, PickersStartFromTheThemeOrWhatItDerives) {
    th::Theme t = th::by_id(app, "light");
    t.cursor.reset();
    t.selection.reset();
    t.background = th::Vertical{0x202020, 0x404040};
    EXPECT_EQ(th::from_hsla(ap::initial_color(t, {Kind::Cursor, 0})), t.accent);
    EXPECT_EQ(th::from_hsla(ap::initial_color(t, {Kind::Selection, 0})), t.neutrals().selection);
    EXPECT_EQ(th::from_hsla(ap::initial_color(t, {Kind::Background, 0})), 0x202020u);
    // Touching the cursor stores it.
    ap::store_color(t, {Kind::Cursor, 0}, 0x123456);
    EXPECT_EQ(t.cursor, 0x123456u);
}

}  // namespace
