// The command palette painted through Qt over a window of tabs, in the
// light and dark themes: the root list with its sections and key caps, a
// Recent section, a typed query, the theme list, and a narrow window. The
// pictures are kept for a person to look at; a few pixels are checked.

#include "lorv_app/palette/window_side.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/launch/keymap.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/theme.hpp"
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
namespace pl = lorv_app::palette;

constexpr std::string_view kPrompt = "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/lorv\x1b[0m$ ";

class PaletteScreens : public testing::TerminalScreens {
protected:
    PaletteScreens() : TerminalScreens("palette_") {}
    void TearDown() override {
        root = {};
        state = {};
        TerminalScreens::TearDown();
    }
    // Once per theme: a window of three tabs with the palette open, `steps`
    // run on it, then the picture.
    void each_theme(const std::string& name, ui::Size size, const std::function<void()>& steps,
                    const testing::ThemedApp::Adjust& more = {}) {
        in_both_themes(
            [&] {
                lorv_app::launch::rebuild_keymap(*app);
                pl::install_palette(*app);
                show(size);
                root.update(*app, [](rv::RootView& r, ui::Context<rv::RootView>& cx) { r.open_palette(cx); });
                testing::pump_for(200ms);
                if (steps) steps();
                window().refresh();
                testing::pump_for(200ms);
                settle();
                QImage image = frame(name);
                // The backdrop dims the panes: the corner differs from the panel's middle.
                EXPECT_FALSE(testing::near(testing::pixel(image, 5, int(size.height) - 5),
                                           testing::pixel(image, int(size.width) / 2, 150), 2));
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
            state.update(a, [&](w::LorvApp& s, ui::Context<w::LorvApp>&) {
                for (const char* name : {"editor", "server", "logs"}) {
                    s.tabs.emplace_back(ptree::Pane(terminal(kPrompt)));
                    s.tabs.back().name = name;
                }
            });
            root = a.new_entity<rv::RootView>([&](ui::Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state); });
            if (auto f = state.read(a)->tabs[0].focus_target()) f->focus(a)->focus(win);
            return ui::AnyView(kit::Root::make(a, ui::AnyView(root)));
        });
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        wait_for_text();
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(qt_window().qwindow(), *c);
        testing::pump_for(150ms);
    }
    void key(Qt::Key k) {
        QTest::keyClick(qt_window().qwindow(), k);
        testing::pump_for(150ms);
    }

    ui::Entity<w::LorvApp> state;
    ui::Entity<rv::RootView> root;
};

TEST_F(PaletteScreens, RootList) { each_theme("root", {1100, 700}, {}); }

TEST_F(PaletteScreens, RecentFirst) {
    each_theme("recent", {1100, 700}, {}, [](ui::App&, lorv_app::config::Config& c) {
        const auto now = lorv_core::config::unix_now();
        c.command_frecency["split-down"] = {3, now};
        c.command_frecency["find"] = {1, now};
    });
}

TEST_F(PaletteScreens, Typed) {
    each_theme("typed", {1100, 700}, [&] { type("sp"); });
}

TEST_F(PaletteScreens, SshTarget) {
    each_theme("target", {1100, 700}, [&] { type("me@box"); });
}

TEST_F(PaletteScreens, ThemeList) {
    each_theme("themes", {1100, 700}, [&] {
        type("change theme");
        key(Qt::Key_Return);
    });
}

TEST_F(PaletteScreens, NarrowWindow) { each_theme("narrow", {480, 600}, {}); }

// The shortcut modifier held: the tabs carry the digits that select them.
TEST_F(PaletteScreens, TabNumberHints) {
    in_both_themes([&] {
        show({1100, 300});
        root.update(*app, [](rv::RootView& r, ui::Context<rv::RootView>& cx) {
            r.tab_hints_shown = true;
            cx.notify();
        });
        testing::pump_for(200ms);
        settle();
        frame("tab_hints"); }, [](ui::App&, lorv_app::config::Config& c) { c.tab_bar_position = lorv_core::config::TabBarPosition::Top; });
}

}  // namespace
}  // namespace lorv::qt
