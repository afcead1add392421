// The status icon's life on the test platform: made at the first pass,
// tried again only when a tray host appears after the desktop refused it,
// dropped when `show_tray_icon` is off, its menu rebuilt
// only when the agents or the notification mode change, and its commands
// delivered to a window.

#include <gtest/gtest.h>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

#include "lorv_app/tray/tray.hpp"
#include "lorv_app/window/registry/open.hpp"
#include "lorv_app/window/registry/windows_fixture.hpp"

namespace {

using namespace windows_testing;
namespace tray = lorv_app::tray;

class TrayTest : public WindowsTest {
protected:
    void passes(int n) {
        for (int i = 0; i < n; ++i) tray::refresh_pass(app);
    }
    lorv_app::config::Config& config() { return *app.try_global<lorv_app::config::Config>(); }
    // A window of a stored workspace (it starts no shell).
    WorkspaceId window() {
        const auto id = view(1);
        ws::open_at(app, id, std::nullopt);
        platform.run_until_parked();
        return id;
    }
};

TEST_F(TrayTest, TheFirstPassMakesTheIconWithTheGlyphTooltipAndMenu) {
    passes(1);
    auto* icon = platform.status_icon();
    ASSERT_TRUE(icon);
    EXPECT_TRUE(tray::tray_present());
    EXPECT_EQ(icon->image.width, tray::kGlyphSize);
    EXPECT_EQ(icon->tooltip, "lorv");
    ASSERT_FALSE(icon->menu.empty());
    EXPECT_EQ(icon->menu.front().id, "show");
    EXPECT_EQ(icon->menu.back().id, "quit");
}

TEST_F(TrayTest, TheMenuIsRebuiltOnlyWhenTheSnapshotChanges) {
    passes(1);
    auto* icon = platform.status_icon();
    ASSERT_TRUE(icon);
    const int sets = icon->menu_sets;
    passes(5);
    EXPECT_EQ(icon->menu_sets, sets);
    config().notify_on_command_finish = lorv_core::config::NotifyMode::Always;
    passes(1);
    EXPECT_EQ(icon->menu_sets, sets + 1);
    const auto& notify = icon->menu[2].items;
    ASSERT_EQ(notify.size(), 3u);
    EXPECT_TRUE(notify[2].checked);
    EXPECT_FALSE(notify[1].checked);
}

// A language picked while the interface runs reaches the menu at the next
// pass, though nothing else in it changed.
TEST_F(TrayTest, TheMenuSpeaksTheLanguageJustPicked) {
    namespace i18n = lorv_app::i18n;
    passes(1);
    auto* icon = platform.status_icon();
    ASSERT_TRUE(icon);
    const std::string english = icon->menu.back().label;
    i18n::set_active_language(2);
    passes(1);
    const std::string japanese = icon->menu.back().label;
    i18n::set_active_language(0);
    passes(1);
    EXPECT_EQ(english, std::string(i18n::translate_en(i18n::msg::Quit)));
    EXPECT_EQ(japanese, std::string(*i18n::translate_ja(i18n::msg::Quit)));
    EXPECT_NE(japanese, english);
    EXPECT_EQ(icon->menu.back().label, english);
}

TEST_F(TrayTest, ARefusedIconWaitsForATrayHostInsteadOfRetrying) {
    platform.status_icon_error = "no tray here";
    passes(1);
    EXPECT_EQ(platform.status_icon_attempts, 1);
    EXPECT_FALSE(tray::tray_present());
    EXPECT_TRUE(tray::tray_given_up(app));
    EXPECT_EQ(platform.status_host_watchers(), 1u);
    // However long no host answers, nothing is tried again.
    passes(31 * 12);
    EXPECT_EQ(platform.status_icon_attempts, 1);
    // A host appears: the icon is made at once.
    platform.status_icon_error.reset();
    platform.announce_status_host();
    EXPECT_TRUE(platform.status_icon());
    EXPECT_EQ(platform.status_icon_attempts, 2);
    EXPECT_FALSE(tray::tray_given_up(app));
    // A host appearing again while the icon lives makes no second one.
    platform.announce_status_host();
    EXPECT_EQ(platform.status_icon_attempts, 2);
}

// Turning the setting off and on tries once more, and a second refusal
// watches with the watch already there.
TEST_F(TrayTest, TurningTheIconOffAndOnTriesARefusedIconOnceMore) {
    platform.status_icon_error = "no tray here";
    passes(1);
    config().show_tray_icon = false;
    window();  // so that turning it off does not quit
    passes(1);
    EXPECT_FALSE(tray::tray_given_up(app));
    config().show_tray_icon = true;
    passes(3);
    EXPECT_EQ(platform.status_icon_attempts, 2);
    EXPECT_EQ(platform.status_host_watchers(), 1u);
    platform.status_icon_error.reset();
    config().show_tray_icon = false;
    passes(1);
    config().show_tray_icon = true;
    passes(1);
    EXPECT_TRUE(platform.status_icon());
    EXPECT_EQ(platform.status_icon_attempts, 3);
}

TEST_F(TrayTest, TurningTheIconOffDropsItAndQuitsOnlyWithoutWindows) {
    window();
    passes(1);
    ASSERT_TRUE(platform.status_icon());
    config().show_tray_icon = false;
    passes(1);
    EXPECT_FALSE(platform.status_icon());
    EXPECT_FALSE(tray::tray_present());
    EXPECT_FALSE(platform.quit_requested());
    // No window and no shell inside this process: nothing keeps it.
    ASSERT_TRUE(platform.window(0).simulate_close_request());
    platform.run_until_parked();
    passes(1);
    EXPECT_TRUE(platform.quit_requested());
}

TEST_F(TrayTest, ClosingTheLastWindowQuitsOnlyOnceTheIconIsGivenUp) {
    window();
    passes(1);
    ASSERT_TRUE(platform.window(0).simulate_close_request());
    platform.run_until_parked();
    EXPECT_FALSE(platform.quit_requested());

    platform.status_icon_error = "no tray here";
    config().show_tray_icon = false;
    window();
    passes(1);
    config().show_tray_icon = true;
    passes(1);
    ASSERT_TRUE(tray::tray_given_up(app));
    ASSERT_TRUE(platform.window(1).simulate_close_request());
    platform.run_until_parked();
    EXPECT_TRUE(platform.quit_requested());
}

TEST_F(TrayTest, MenuCommandsReachAWindow) {
    window();
    passes(1);
    platform.window(0).simulate_active(false);
    // The notification mode is saved and the check mark follows.
    platform.choose_status_entry("notify:never");
    platform.run_until_parked();
    EXPECT_EQ(config().notify_on_command_finish, lorv_core::config::NotifyMode::Never);
    EXPECT_FALSE(platform.window(0).is_active());
    passes(1);
    EXPECT_TRUE(platform.status_icon()->menu[2].items[0].checked);
    // Show, and a pane that no longer exists, bring the window forward.
    platform.choose_status_entry("agent:123456");
    platform.run_until_parked();
    EXPECT_TRUE(platform.window(0).is_active());
    // Quit asks in that window first.
    platform.choose_status_entry("quit");
    platform.run_until_parked();
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Quit and Stop Server?");
    ASSERT_TRUE(platform.answer_prompt(0));
    platform.run_until_parked();
    EXPECT_FALSE(platform.quit_requested());
}

TEST_F(TrayTest, QuitWithEveryWindowClosedReopensTheLastWorkspaceToAskThere) {
    const auto id = window();
    ASSERT_TRUE(platform.window(0).simulate_close_request());
    platform.run_until_parked();
    ASSERT_EQ(lorv_app::window::model::WindowRegistry::count(app), 0u);
    tray::dispatch(app, tray::TrayAction{tray::TrayAction::Kind::QuitAndStop});
    platform.run_until_parked();
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::most_recent(app), id);
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Quit and Stop Server?");
}

}  // namespace
