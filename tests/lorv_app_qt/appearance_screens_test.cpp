// The Appearance page painted through Qt, in the dark and the light theme:
// the whole page wide and narrow, the theme panel docked beside it and
// floating over it, and the editor of a copied theme. The pictures are
// kept for a person to look at; a few pixels are checked. And the theme
// following the desktop: a change of the settings portal's colour scheme
// on the private session bus puts the dark slot's theme in force.

#include "lorv_app/settings/appearance/theme_choice.hpp"
#include "lorv_app/settings/appearance/theme_editor.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/colour.hpp"
#include "lorv_app/theme/follow_system.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_qt/fake_desktop.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_app_qt/terminal_screens.hpp"

#include <QDBusConnection>
#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace ptree = lorv_app::pane_tree;
namespace rv = lorv_app::window::view;
namespace w = lorv_app::window::model;
namespace st = lorv_app::settings;
namespace ap = lorv_app::settings::appearance;

constexpr std::string_view kPrompt = "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/lorv\x1b[0m$ ";

class AppearanceScreens : public testing::TerminalScreens {
protected:
    AppearanceScreens() : TerminalScreens("appearance_") {}
    void TearDown() override {
        root = {};
        state = {};
        TerminalScreens::TearDown();
    }
    void show(ui::Size size) {
        st::install(*app);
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
        root.update(*app, [](rv::RootView& r, ui::Context<rv::RootView>& cx) { st::open_settings(r, *cx.app().window(r.window_id()), cx); });
        testing::pump_for(200ms);
    }
    QImage picture(const std::string& name) {
        window().refresh();
        testing::pump_for(250ms);
        settle();
        return frame(name);
    }
    // The page's background against a point well inside the sidebar.
    void expect_page_drawn(const QImage& image) {
        EXPECT_FALSE(testing::near(testing::pixel(image, 100, 200), testing::pixel(image, image.width() - 60, 200), 1));
    }

    ui::Entity<w::LorvApp> state;
    ui::Entity<rv::RootView> root;
};

TEST_F(AppearanceScreens, WholePageWide) {
    in_both_themes([&] {
        show({1100, 2900});
        expect_page_drawn(picture("page_wide"));
    });
}

TEST_F(AppearanceScreens, WholePageNarrow) {
    in_both_themes([&] {
        show({640, 3300});
        picture("page_narrow");
    });
}

TEST_F(AppearanceScreens, ThemePanelDockedAndFloating) {
    in_both_themes([&] {
        show({1100, 760});
        ap::toggle_panel(*app, id, st::ThemeSlot::Current);
        const QImage docked = picture("panel_docked");
        // The panel's column differs from the page beside it.
        EXPECT_FALSE(testing::near(testing::pixel(docked, 1100 - 150, 400), testing::pixel(docked, 500, 400), 1));
        app->window(id)->platform_window().resize({660, 760});
        testing::pump_for(300ms);
        picture("panel_floating");
    });
}

TEST_F(AppearanceScreens, FollowingTheDesktopShowsTwoCards) {
    in_both_themes(
        [&] {
            show({1100, 900});
            ap::toggle_panel(*app, id, st::ThemeSlot::Dark);
            picture("two_cards");
        },
        [](ui::App&, lorv_app::config::Config& c) { c.theme_follow_system = true; });
}

TEST_F(AppearanceScreens, TheEditorOfACopiedTheme) {
    in_both_themes([&] {
        show({1100, 1900});
        ASSERT_TRUE(ap::duplicate_theme(*app, id));
        picture("editor");
    });
}

// A mid-tone background reads as dark, yet the controls on it keep ink
// that reads on the surface each one sits on.
TEST_F(AppearanceScreens, TheEditorOnAMidToneBackground) {
    in_both_themes([&] {
        show({1100, 1900});
        ASSERT_TRUE(ap::duplicate_theme(*app, id));
        ap::change_color(*app, id, {ap::ThemeEdit::Kind::Background, 0}, lorv_app::theme::to_hsla(0xF7995E));
        picture("editor_midtone");
        const auto& t = kit::Theme::of(*app);
        const auto rgb = [](ui::Hsla c) { return lorv_app::theme::from_hsla(c); };
        for (auto v : {kit::ButtonVariant::Outline, kit::ButtonVariant::Secondary, kit::ButtonVariant::Primary}) {
            const kit::ButtonColors c = kit::button_colors(t, v);
            EXPECT_GE(lorv_app::theme::contrast(rgb(c.text), rgb(c.base)), 4.5f) << int(v);
        }
    });
}

class PortalSync : public testing::ThemedApp {};

TEST_F(PortalSync, TheDesktopsDarkModePutsTheDarkSlotInForce) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (dbus-daemon missing)";
    testing::FakePortal portal({{{"org.freedesktop.appearance", "color-scheme"}, QVariant::fromValue(uint(2))}});
    ASSERT_TRUE(portal.registered());
    start("light", [](ui::App&, lorv_app::config::Config& c) {
        c.theme_follow_system = true;
        c.theme_preset_light = "one_light";
        c.theme_preset_dark = "nord";
    });
    lorv_app::theme::follow_system_appearance(*app);
    ASSERT_TRUE(testing::wait_until([&] { return platform->appearance() == ui::Appearance::Light; }));
    lorv_app::theme::apply_theme_to_all(*app);
    EXPECT_EQ(lorv_app::theme::effective_preset_id(*app), "one_light");
    EXPECT_FALSE(kit::Theme::of(*app).is_dark());
    portal.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(1)));
    ASSERT_TRUE(testing::wait_until([&] { return lorv_app::theme::effective_preset_id(*app) == "nord"; }));
    EXPECT_TRUE(testing::wait_until([&] { return kit::Theme::of(*app).is_dark(); }));
    // A choice made now goes to the dark slot.
    ap::write_preset(*app, "dracula");
    EXPECT_EQ(app->try_global<lorv_app::config::Config>()->theme_preset_dark, "dracula");
    EXPECT_EQ(app->try_global<lorv_app::config::Config>()->theme_preset_light, "one_light");
}

}  // namespace
}  // namespace lorv::qt
