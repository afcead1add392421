// Choosing the theme from the Appearance page: where a choice goes while
// the theme follows the desktop, the preview that is shown but never
// stored (a save made meanwhile keeps the user's theme), Sync with system
// copying the one theme into the slot of its tone, the theme panel opened
// and closed by the cards, and its rows assigning to the panel's slot.

#include <fstream>

#include "appearance_fixture.hpp"
#include "lorv_app/settings/appearance/theme_cards.hpp"
#include "lorv_app/settings/appearance/theme_choice.hpp"
#include "lorv_app/settings/appearance/theme_panel.hpp"
#include "lorv_core/base/text.hpp"

namespace {

using namespace appearance_testing;
using Slot = st::ThemeSlot;

class ThemeChoice : public AppearanceTest {};

TEST_F(ThemeChoice, AChoiceGoesToTheKeyInForce) {
    struct Case {
        bool follow;
        std::optional<bool> desktop_dark;
        std::string lorv_core::config::Config::*written;
    };
    const Case cases[] = {{false, true, &lorv_core::config::Config::theme_preset},
                          {true, true, &lorv_core::config::Config::theme_preset_dark},
                          {true, false, &lorv_core::config::Config::theme_preset_light},
                          // Never told: light.
                          {true, std::nullopt, &lorv_core::config::Config::theme_preset_light}};
    for (const Case& c : cases) {
        config() = lorv_app::config::Config{};
        config().theme_follow_system = c.follow;
        if (c.desktop_dark)
            set_dark_desktop(*c.desktop_dark);
        else
            app.set_global(th::SystemAppearance{});
        const lorv_core::config::Config before = config();
        ap::write_preset(app, "nord");
        lorv_core::config::Config expected = before;
        expected.*c.written = "nord";
        EXPECT_EQ(static_cast<const lorv_core::config::Config&>(config()), expected);
    }
}

TEST_F(ThemeChoice, APreviewIsShownButNeverStored) {
    config().theme_preset = "light";
    ap::preview_preset(app, window_id, "dark");
    ap::preview_preset(app, window_id, "nord");
    EXPECT_EQ(in_force(), "nord");
    EXPECT_EQ(config().theme_preset, "light");
    // Another control saves while the preview runs: the file keeps the
    // user's theme.
    lorv_app::config::change(app, [](lorv_core::config::Config& c) { c.cursor_blink = false; });
    EXPECT_EQ(saved().theme_preset, "light");
    // Cancelling shows the theme of before the first preview.
    ap::cancel_preset_preview(app, window_id);
    EXPECT_EQ(in_force(), "light");
    // With none running, cancel writes nothing.
    const int before = *writes;
    ap::cancel_preset_preview(app, window_id);
    settle();
    EXPECT_EQ(*writes, before);
    // Committing ends the preview and stores the choice.
    ap::preview_preset(app, window_id, "dark");
    ap::set_preset(app, window_id, "nord");
    EXPECT_EQ(in_force(), "nord");
    EXPECT_EQ(saved().theme_preset, "nord");
}

TEST_F(ThemeChoice, SyncWithSystemCopiesTheThemeIntoTheSlotOfItsTone) {
    config().theme_preset = "dark";
    config().theme_preset_light = "one_light";
    set_dark_desktop(false);
    ap::set_follow_system(app, window_id, true);
    const auto on = saved();
    EXPECT_TRUE(on.theme_follow_system);
    EXPECT_EQ(on.theme_preset_dark, "dark");
    EXPECT_EQ(on.theme_preset_light, "one_light");
    EXPECT_EQ(settings()->theme_panel_slot, Slot::Light);
    // The desktop's light slot is in force; turning it off stores that one.
    ap::set_follow_system(app, window_id, false);
    const auto off = saved();
    EXPECT_FALSE(off.theme_follow_system);
    EXPECT_EQ(off.theme_preset, "one_light");
    EXPECT_EQ(settings()->theme_panel_slot, Slot::Current);
}

TEST_F(ThemeChoice, CardsOpenAndCloseThePanelForTheirSlot) {
    ap::toggle_panel(app, window_id, Slot::Light);
    EXPECT_TRUE(settings()->theme_panel_open);
    ap::toggle_panel(app, window_id, Slot::Light);
    EXPECT_FALSE(settings()->theme_panel_open);
    ap::toggle_panel(app, window_id, Slot::Light);
    ap::toggle_panel(app, window_id, Slot::Dark);
    EXPECT_TRUE(settings()->theme_panel_open);
    EXPECT_EQ(settings()->theme_panel_slot, Slot::Dark);
    // Escape on the Appearance page closes the panel, not the settings.
    frame();
    key("escape");
    ASSERT_TRUE(settings());
    EXPECT_FALSE(settings()->theme_panel_open);
    // On another page Escape closes the settings even with the panel open.
    ap::toggle_panel(app, window_id, Slot::Dark);
    frame();
    // As the sidebar does: the page changes, the keyboard goes back to the search.
    on_root([](rv::RootView& r, auto& cx) { st::select_settings_section(r, st::SettingsSection::About, cx); });
    settings()->search_input.read(app)->focus(window());
    frame();
    key("escape");
    EXPECT_FALSE(settings());
}

// From the search field, Tab reaches the two theme switches and then the
// card, which Enter opens like a click.
TEST_F(ThemeChoice, TheKeyboardReachesTheCard) {
    // From the search field over the page list's one stop.
    key("tab");
    key("tab");
    key("space");
    EXPECT_TRUE(config().theme_follow_system);
    key("space");
    EXPECT_FALSE(config().theme_follow_system);
    key("tab");
    key("tab");
    key("enter");
    EXPECT_TRUE(settings()->theme_panel_open);
    EXPECT_EQ(settings()->theme_panel_slot, Slot::Current);
}

TEST_F(ThemeChoice, ThePanelsRowsAssignToItsSlot) {
    config().theme_follow_system = true;
    set_dark_desktop(true);
    ap::toggle_panel(app, window_id, Slot::Light);
    // The light slot while the desktop is dark: stored, not in force.
    const std::string before = in_force();
    ap::assign_theme(app, window_id, ap::effective_slot(true, settings()->theme_panel_slot, true), "one_light");
    EXPECT_EQ(saved().theme_preset_light, "one_light");
    EXPECT_EQ(in_force(), before);
    EXPECT_TRUE(settings()->theme_panel_open);
    EXPECT_TRUE(shows("Choose the theme for light mode."));
    // Opened for the one theme while following: the desktop's slot.
    EXPECT_EQ(ap::effective_slot(true, Slot::Current, true), Slot::Dark);
    EXPECT_EQ(ap::effective_slot(true, Slot::Current, false), Slot::Light);
    EXPECT_EQ(ap::effective_slot(false, Slot::Dark, true), Slot::Current);
}

// The panel by keys: Down from its search reaches the first theme, Down
// the next, Enter and Space take the focused one; Up from the first goes
// back to the search.
TEST_F(ThemeChoice, ThePanelTakesItsThemesByKeys) {
    config().theme_preset = "light";
    key("tab");
    key("tab");
    key("tab");
    key("tab");
    key("enter");
    ASSERT_TRUE(settings()->theme_panel_open);
    frame();
    const auto all = th::all(app);
    ASSERT_GE(all.size(), 3u);
    const auto* search = settings()->theme_search.read(app);
    ASSERT_TRUE(search && search->focus_handle().is_focused(window()));
    key("down");
    key("down");
    EXPECT_FALSE(search->focus_handle().is_focused(window()));
    key("enter");
    EXPECT_EQ(config().theme_preset, all[1].id);
    key("down");
    key("space");
    EXPECT_EQ(config().theme_preset, all[2].id);
    EXPECT_TRUE(settings()->theme_panel_open);
    // Back up past the first theme: the search has the keys again.
    for (int i = 0; i < 3; ++i) key("up");
    key("n", "n");
    EXPECT_EQ(settings()->theme_search.read(app)->value(), "n");
}

TEST_F(ThemeChoice, CardCaptionsFollowTheThemeShownAndTheDesktop) {
    const th::Theme dark = th::by_id(app, "dark"), light = th::by_id(app, "light");
    th::Theme user = light;
    user.path = "/tmp/themes/mine.yaml";
    struct Case {
        Slot slot;
        const th::Theme* theme;
        bool desktop_dark;
        const char* caption;
    };
    const Case cases[] = {
        {Slot::Current, &dark, false, "Built-in \u00B7 Dark"},
        {Slot::Current, &user, false, "Custom \u00B7 Light"},
        {Slot::Light, &light, false, "Light mode \u00B7 Built-in \u00B7 Active"},
        {Slot::Light, &dark, true, "Dark mode \u00B7 Built-in"},
        {Slot::Dark, &dark, true, "Dark mode \u00B7 Built-in \u00B7 Active"},
        {Slot::Dark, &dark, false, "Dark mode \u00B7 Built-in"},
    };
    for (const Case& c : cases) EXPECT_EQ(ap::card_caption(c.slot, *c.theme, c.desktop_dark), c.caption);
    EXPECT_FALSE(ap::card_is_wide(499.5f, 16));
    EXPECT_TRUE(ap::card_is_wide(500, 16));
    EXPECT_FALSE(ap::card_is_wide(624, 20));
    EXPECT_TRUE(ap::card_is_wide(625, 20));
    // Following the desktop shows two cards, the light one first.
    config().theme_preset = "light";
    set_dark_desktop(false);
    EXPECT_TRUE(shows("Built-in \u00B7 Light"));
    ap::set_follow_system(app, window_id, true);
    EXPECT_FALSE(shows("Built-in \u00B7 Light\""));
    std::size_t light_card = 0, dark_card = 0, i = 0;
    for (const auto& l : scene()) {
        ++i;
        if (l.find("Light mode \u00B7 Built-in \u00B7 Active") != std::string::npos) light_card = i;
        if (l.find("Dark mode \u00B7 Built-in\"") != std::string::npos) dark_card = i;
    }
    EXPECT_GT(light_card, 0u);
    EXPECT_GT(dark_card, light_card);
}

TEST(ThemePanel, ItsWidthFollowsTheWindow) {
    const std::pair<float, float> cases[] = {{1020, 300}, {1200, 300}, {968, 270}, {916, 240}, {716, 240}, {700, 300}, {500, 240}};
    for (auto [window, width] : cases) EXPECT_FLOAT_EQ(ap::theme_panel_width(window), width) << window;
}

TEST_F(ThemeChoice, ThePanelsSearchNarrowsByNameAndListsRejectedFiles) {
    // A theme file that does not read is listed with its reason, not chosen.
    const auto dir = *lorv_core::config::config_dir() / "themes";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "broken.yaml") << "name: Broken\nbackground: [not a colour\n";
    th::load_registry(app);
    const auto* rejected = app.try_global<th::RejectedThemes>();
    ASSERT_TRUE(rejected && rejected->list.size() == 1);
    ap::toggle_panel(app, window_id, Slot::Current);
    frame();
    EXPECT_TRUE(shows("\"broken.yaml\""));
    EXPECT_TRUE(shows(rejected->list[0].message.substr(0, 20)));
    const auto all = th::all(app);
    EXPECT_EQ(ap::filter_themes(all, "   ").size(), all.size());
    const auto nord = ap::filter_themes(all, " NORD ");
    ASSERT_FALSE(nord.empty());
    for (const auto& t : nord) EXPECT_NE(lorv_core::base::text::to_lower(t.name).find("nord"), std::string::npos);
    // Typing hides the rejected box; nothing matching says so.
    for (char ch : std::string("zzz")) key(std::string(1, ch).c_str(), std::string(1, ch));
    EXPECT_FALSE(shows("broken.yaml"));
    EXPECT_TRUE(shows("Nothing matches zzz."));
}

}  // namespace
