// The general settings pages painted through Qt over a window with a
// terminal, in the light and dark themes: Input, Terminal (its Shell group
// with an error under an input), Window & Tabs, Keybindings (a recording in
// progress and a conflict notice), About (an update ready), and a narrow
// window where rows stack. The pictures are kept for a person to look at;
// a few pixels are checked.

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/theme_choice.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/pages/recording.hpp"
#include "lorv_app/update/hooks.hpp"
#include "lorv_app/update/status.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/terminal_screens.hpp"
#include "lorv_qt/window.hpp"

#include <QTest>
#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace ptree = lorv_app::pane_tree;
namespace rv = lorv_app::window::view;
namespace w = lorv_app::window::model;
namespace st = lorv_app::settings;
using S = st::SettingsSection;

constexpr std::string_view kPrompt = "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/lorv\x1b[0m$ ";

class SettingsPagesScreens : public testing::TerminalScreens {
protected:
    SettingsPagesScreens() : TerminalScreens("settings_") {}
    void TearDown() override {
        root = {};
        state = {};
        TerminalScreens::TearDown();
    }
    void each_theme(const std::string& name, S page, ui::Size size, const std::function<void()>& steps,
                    const testing::ThemedApp::Adjust& more = {}) {
        in_both_themes(
            [&] {
                st::install(*app);
                lorv_app::update::install_hooks(*app);
                show(size);
                root.update(*app, [&](rv::RootView& r, ui::Context<rv::RootView>& cx) {
                    st::open_settings_section(r, window(), cx, page);
                });
                testing::pump_for(200ms);
                if (steps) steps();
                window().refresh();
                testing::pump_for(250ms);
                settle();
                QImage image = frame(name);
                // The page column differs from the sidebar.
                EXPECT_FALSE(testing::near(testing::pixel(image, 40, int(size.height) - 20),
                                           testing::pixel(image, int(size.width) - 30, int(size.height) - 20), 1));
            },
            more);
    }
    void show(ui::Size size) {
        ui::WindowOptions wo;
        wo.size = size;
        wo.client_side_title = true;
        id = app->open_window(wo, [&](ui::Window& win, ui::App& a) {
            state = a.new_entity<w::LorvApp>([&](ui::Context<w::LorvApp>& cx) {
                return w::LorvApp(cx, win.id(), w::WorkspaceId::new_v4(), std::nullopt, 13);
            });
            state.update(a, [&](w::LorvApp& s, ui::Context<w::LorvApp>&) { s.tabs.emplace_back(ptree::Pane(terminal(kPrompt))); });
            root = a.new_entity<rv::RootView>([&](ui::Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state); });
            return ui::AnyView(kit::Root::make(a, ui::AnyView(root)));
        });
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        wait_for_text();
    }
    st::SettingsState* settings() { return st::settings_of(*app, id); }
    void key(const char* stroke) {
        auto ks = *ui::Keystroke::parse(stroke);
        window().dispatch_event(ui::KeyDownEvent{ks, false});
        testing::pump_for(100ms);
    }

    ui::Entity<w::LorvApp> state;
    ui::Entity<rv::RootView> root;
};

TEST_F(SettingsPagesScreens, Input) { each_theme("input", S::Input, {1100, 760}, {}); }

TEST_F(SettingsPagesScreens, Terminal) {
    each_theme("terminal", S::Terminal, {1100, 900}, [&] {
        auto* s = settings();
        s->shell_args_input.update(*app, [](kit::TextInput& t, ui::Context<kit::TextInput>& cx) { t.set_value("-c \"echo", cx); });
    });
}

TEST_F(SettingsPagesScreens, TerminalFurtherDown) {
    each_theme(
        "terminal_links", S::Terminal, {1100, 900}, [&] { settings()->content_scroll.set_offset({0, -560}); },
        [](ui::App&, lorv_app::config::Config& c) {
            c.link_file_open = lorv_core::config::LinkFileOpen::Command;
            c.scrollback_limit = 25000;
        });
}

// The Terminal page's links and the Appearance page's font selects in
// Chinese and Japanese: every text there comes from the catalogue.
TEST_F(SettingsPagesScreens, InChineseAndJapanese) {
    for (const char* code : {"zh-CN", "ja-JP"}) {
        SCOPED_TRACE(code);
        const std::string tag = std::string_view(code) == "zh-CN" ? "zh" : "ja";
        const auto language = [code](ui::App&, lorv_app::config::Config& c) {
            c.gui_language = code;
            lorv_app::i18n::set_language_from_code(code);
        };
        each_theme(
            "terminal_links_" + tag, S::Terminal, {1100, 900}, [&] { settings()->content_scroll.set_offset({0, -560}); },
            language);
        each_theme(
            "appearance_fonts_" + tag, S::Appearance, {1100, 900}, [&] { settings()->content_scroll.set_offset({0, -700}); },
            language);
    }
    lorv_app::i18n::set_active_language(0);
}

TEST_F(SettingsPagesScreens, WindowAndTabs) { each_theme("window_tabs", S::WindowAndTabs, {1100, 800}, {}); }

TEST_F(SettingsPagesScreens, KeybindingsWhileRecording) {
    each_theme(
        "keybindings", S::Keybindings, {1100, 800}, [&] {
        lorv_app::settings::pages::start_recording_key(root.downgrade(), window(), *app, "CloseActiveTab");
        testing::pump_for(50ms);
        key("ctrl-b");
        settings()->keybinding_notice = "New Tab took the shortcut from New Window, which is now unset."; }, [](ui::App&, lorv_app::config::Config& c) {
        c.keybindings["NewTab"] = lorv_core::config::KeybindingOverride{std::vector<std::string>{"ctrl-b x"}};
        c.keybindings["NewWindow"] = lorv_core::config::KeybindingOverride{std::vector<std::string>{}}; });
}

TEST_F(SettingsPagesScreens, AboutWithAFailedUpdate) {
    each_theme("about", S::About, {1100, 900}, [&] {
        namespace up = lorv_app::update;
        up::UpdateStatus s;
        s.phase = up::phase::Downloading{31 * 1048576ull, 64 * 1048576ull};
        s.last_failure = up::FailureRecord{"99.0.0", "checksums.txt.sig does not match this build's key"};
        up::set_status(*app, s);
    });
}

// With a server that swaps itself in place, the Server block says the shells
// carry over.
TEST_F(SettingsPagesScreens, AboutWithAServerThatRestartsInPlace) {
    namespace spawn = lorv_core::server::spawn;
    auto version = lorv_core::wire::protocol::DaemonVersion::current();
    version.features.push_back(std::string(lorv_core::wire::protocol::kFeatureHandoff));
    spawn::note_local_daemon(version);
    each_theme("about_server_in_place", S::About, {1100, 1400}, {});
    spawn::note_local_daemon(std::nullopt);
}

TEST_F(SettingsPagesScreens, AboutRightAfterADownloadFailed) {
    // The failure's box alone: no second "Update failed" line, and the
    // version it failed for is not offered beside it.
    each_theme("about_failed_now", S::About, {1100, 900}, [&] {
        namespace up = lorv_app::update;
        const std::string why = "lorv-updater verification failed: lorv-updater: checksums.txt is not signed by this "
                                "build's update key";
        up::UpdateStatus s;
        s.phase = up::phase::UpdateFailed{why};
        s.available = up::AvailableUpdate{"99.0.0", up::ReleaseAsset{"a", "u", "c", "s"}, std::nullopt, true};
        s.last_failure = up::FailureRecord{"99.0.0", why};
        up::set_status(*app, s);
    });
}

// The keyboard walked in from the search field: the page list's item, the
// page's first segmented choice, then the switch after it, each ringed.
TEST_F(SettingsPagesScreens, FocusRingsByTab) {
    const struct {
        const char* name;
        int tabs;
    } steps[] = {{"focus_page_list", 1}, {"focus_segmented", 2}, {"focus_switch", 3}};
    for (const auto& step : steps)
        each_theme(step.name, S::WindowAndTabs, {1100, 800}, [&] {
            for (int i = 0; i < step.tabs; ++i) key("tab");
        });
}

// Tab far down a page in a short window: the page follows the focus, and
// the ringed control is on screen.
TEST_F(SettingsPagesScreens, TabFarDownScrollsThePageAlong) {
    each_theme("focus_far_down", S::WindowAndTabs, {1100, 420}, [&] {
        for (int i = 0; i < 9; ++i) key("tab");
        testing::pump_for(200ms);
        EXPECT_LT(settings()->content_scroll.offset().y, 0);
    });
}

// The theme panel and the SSH hosts by the arrows: the theme and the host
// reached are ringed.
TEST_F(SettingsPagesScreens, ThemePanelAndHostsByKeys) {
    each_theme("focus_theme_panel", S::Appearance, {1100, 760}, [&] {
        lorv_app::settings::appearance::toggle_panel(*app, id, st::ThemeSlot::Current);
        testing::pump_for(300ms);
        key("down");
        key("down");
    });
    each_theme(
        "focus_ssh_host", S::Ssh, {1100, 760},
        [&] {
            if (const auto* filter = settings()->ssh_host_filter.read(*app)) filter->focus(window());
            testing::pump_for(100ms);
            key("down");
            key("down");
        },
        [](ui::App&, lorv_app::config::Config& c) {
            auto web = lorv_core::config::ssh_profile::SshProfile::with_name("web");
            web.host = "web.example.com";
            auto db = lorv_core::config::ssh_profile::SshProfile::with_name("db");
            db.host = "10.0.0.5";
            c.ssh_profiles = {web, db};
        });
}

// A search that hits a row with a switch that is off: the row is tinted
// and the switch's track still shows on it.
TEST_F(SettingsPagesScreens, ASearchHitRowWithAnOffSwitch) {
    each_theme("input_search_hit", S::Input, {1100, 760}, [&] {
        settings()->search_input.update(*app, [](kit::TextInput& t, ui::Context<kit::TextInput>& cx) { t.set_value("copy", cx); });
        testing::pump_for(200ms);
    });
}

TEST_F(SettingsPagesScreens, NarrowWindowStacksTheRows) { each_theme("input_narrow", S::Input, {560, 760}, {}); }

}  // namespace
}  // namespace lorv::qt
