// The window's panel and tab-bar toggles with the configuration they
// write, its title, and the opacity and picture layers of its surfaces.

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/window/view/surfaces.hpp"
#include "lorv_app/theme/background.hpp"
#include "root_fixture.hpp"

namespace {

using namespace root_testing;
namespace a = lorv_app::actions;
using lorv_core::config::RightPanelTab;
using lorv_core::config::TabBarPosition;

class TogglesTest : public RootWindowTest {
protected:
    // The configuration as saved on disk.
    lorv_core::config::Config saved() { return lorv_core::config::Config::load_with_outcome().first; }
};

TEST_F(TogglesTest, RightPanelShowsFilesOrInfoWhateverItShowedBefore) {
    dispatch(a::ToggleSftp{});
    dispatch(a::ToggleSftp{});
    EXPECT_TRUE(view().right_panel_visible);
    EXPECT_EQ(view().right_panel_tab, RightPanelTab::Files);
    EXPECT_EQ(saved().right_panel_tab, RightPanelTab::Files);
    dispatch(a::ShowSshForwards{});
    EXPECT_TRUE(view().right_panel_visible);
    EXPECT_EQ(view().right_panel_tab, RightPanelTab::Info);
    EXPECT_TRUE(saved().right_panel_visible);
    EXPECT_EQ(saved().right_panel_tab, RightPanelTab::Info);
}

TEST_F(TogglesTest, LeftPanelMovesTheTabBarIntoAShownSidebarThenCollapsesIt) {
    config().tab_bar_position = TabBarPosition::Top;
    dispatch(a::ToggleLeftPanel{});
    EXPECT_EQ(saved().tab_bar_position, TabBarPosition::Left);
    EXPECT_FALSE(saved().sidebar_collapsed);
    dispatch(a::ToggleLeftPanel{});
    EXPECT_TRUE(view().sidebar_collapsed);
    EXPECT_TRUE(saved().sidebar_collapsed);
    dispatch(a::ToggleLeftPanel{});
    EXPECT_FALSE(saved().sidebar_collapsed);
}

// The sidebar's search is a key away wherever the tabs were: the key
// brings the sidebar back and gives its field the keyboard (the sidebar
// search session types into it).
TEST_F(TogglesTest, SearchTabsShowsTheSidebarAndFocusesItsSearch) {
    struct Case {
        TabBarPosition position;
        bool collapsed;
    };
    for (const Case c : {Case{TabBarPosition::Top, false}, Case{TabBarPosition::Left, true}, Case{TabBarPosition::Left, false}}) {
        config().tab_bar_position = c.position;
        view().sidebar_collapsed = c.collapsed;
        window().focus(st().focus_handle);
        dispatch(a::SearchTabs{});
        EXPECT_EQ(saved().tab_bar_position, TabBarPosition::Left);
        EXPECT_FALSE(saved().sidebar_collapsed);
        EXPECT_FALSE(view().sidebar_collapsed);
        // The next frame of the tab area gave the keyboard away from the pane.
        EXPECT_FALSE(view().search_tabs_pending);
        EXPECT_NE(window().focused_id(), 0u);
        EXPECT_FALSE(st().focus_handle.is_focused(window()));
    }
}

TEST_F(TogglesTest, TabSidebarFlipsThePositionAndKeepsTheCollapsedFlag) {
    view().sidebar_collapsed = true;
    dispatch(a::ToggleTabSidebar{});
    EXPECT_EQ(saved().tab_bar_position, TabBarPosition::Top);
    dispatch(a::ToggleTabSidebar{});
    EXPECT_EQ(saved().tab_bar_position, TabBarPosition::Left);
    EXPECT_TRUE(view().sidebar_collapsed);
}

TEST_F(TogglesTest, ScmGraphTwiceEndsWhereItStartedAndSavesEachTime) {
    const bool start = view().scm_graph_expanded;
    dispatch(a::ScmToggleGraph{});
    EXPECT_EQ(saved().scm_graph_expanded, !start);
    dispatch(a::ScmToggleGraph{});
    EXPECT_EQ(saved().scm_graph_expanded, start);
}

TEST_F(TogglesTest, TitleIsTheWorkspaceNameOnceAndFallsBackToTheProduct) {
    // A window without panes, or without a name for its workspace: "lorv".
    on_root([](rv::RootView& r, auto& cx) { r.sync_window_title(*cx.app().window(r.window_id()), cx); });
    EXPECT_EQ(tw().title(), "lorv");
    const int sets = tw().title_sets();
    on_root([](rv::RootView& r, auto& cx) { r.sync_window_title(*cx.app().window(r.window_id()), cx); });
    EXPECT_EQ(tw().title_sets(), sets);
}

TEST(Surfaces, OpacityComesFromTheConfigurationThenTheThemeUnbounded) {
    TestPlatform platform;
    App app{platform};
    lorv::kit::init(app);
    lorv_app::config::Config c;
    c.window_opacity = 0.35f;
    app.set_global(c);
    EXPECT_FLOAT_EQ(rv::effective_window_opacity(app), 0.35f);
    app.try_global<lorv_app::config::Config>()->window_opacity = 1.7f;
    EXPECT_FLOAT_EQ(rv::effective_window_opacity(app), 1.7f);
    EXPECT_FLOAT_EQ(rv::painted_window_opacity(app), 1.f);
    app.try_global<lorv_app::config::Config>()->window_opacity = 0.02f;
    EXPECT_FLOAT_EQ(rv::painted_window_opacity(app), 0.1f);
    app.try_global<lorv_app::config::Config>()->window_opacity.reset();
    EXPECT_FLOAT_EQ(rv::effective_window_opacity(app), 1.f);
}

TEST(Surfaces, PictureLayersOnlyWithAPicture) {
    TestPlatform platform;
    App app{platform};
    lorv::kit::init(app);
    namespace theme = lorv_app::theme;
    // No theme applied yet.
    EXPECT_FALSE(rv::window_background_image_layer(app));
    EXPECT_TRUE(rv::overlay_surface_layers(app).empty());
    app.set_global(theme::ActiveBackground{});
    EXPECT_FALSE(rv::window_background_image_layer(app));
    EXPECT_TRUE(rv::overlay_surface_layers(app).empty());
    theme::ActiveBackground with_picture;
    with_picture.image = theme::BackgroundImage{"/nonexistent/picture.png", 0.f};
    app.set_global(with_picture);
    EXPECT_TRUE(rv::window_background_image_layer(app));
    EXPECT_EQ(rv::overlay_surface_layers(app).size(), 2u);
}

// After a click on either sidebar toggle the keyboard is still the pane's:
// a line typed next reaches its shell.
class ToggleKeyboardTest : public RootServerTest {
protected:
    std::optional<Point> icon(const std::string& path) {
        for (const auto& l : scene()) {
            float x = 0, y = 0, w = 0, h = 0;
            if (l.find(path) != std::string::npos && std::sscanf(l.c_str(), "icon %f,%f %fx%f", &x, &y, &w, &h) == 4)
                return Point{x + w / 2, y + h / 2};
        }
        return std::nullopt;
    }
    void type_line(const std::string& text) {
        for (char ch : text) key(ch == ' ' ? "space" : std::string(1, ch).c_str(), std::string(1, ch));
        key("enter");
    }
    bool pane_shows(const std::string& needle) {
        return until([&] {
            const auto views = st().tabs.at(st().active).pane.terminals();
            auto* v = const_cast<lorv_app::terminal::view::TerminalView*>(views.at(0).read(app));
            return v && screen(v->terminal).find(needle) != std::string::npos;
        });
    }
};

TEST_F(ToggleKeyboardTest, ALineTypedAfterEitherSidebarToggleReachesThePane) {
    config().tab_bar_position = TabBarPosition::Left;
    on_state([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("cat"), cx); });
    ASSERT_TRUE(all_landed());
    on_state([](w::LorvApp& s, auto& cx) { s.focus_active(cx); });
    // The sidebar's own button folds it away, then the title bar's brings
    // it back (both draw the same icon, one at a time).
    for (const char* line : {"first", "second"}) {
        const auto button = icon("icons/panel-left.svg");
        ASSERT_TRUE(button);
        const bool folded = view().sidebar_collapsed;
        click(*button);
        ASSERT_NE(view().sidebar_collapsed, folded);
        type_line(line);
        EXPECT_TRUE(pane_shows(line)) << line;
    }
}

// With the right panel shown the window's tiles move into its title bar:
// the "…" menu is still there, and the panel's tile hides the panel and
// leaves the keyboard with the pane.
TEST_F(ToggleKeyboardTest, TheRightPanelsTitleBarCarriesTheWindowsTiles) {
    on_state([](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(std::nullopt, sh("cat"), cx); });
    ASSERT_TRUE(all_landed());
    on_state([](w::LorvApp& s, auto& cx) { s.focus_active(cx); });
    // The strip shows its tiles only under the pointer; the panel's tile only with the panel.
    EXPECT_FALSE(icon("icons/panel-right.svg"));
    dispatch(a::ToggleRightPanel{});
    ASSERT_TRUE(view().right_panel_visible);
    EXPECT_TRUE(icon("icons/ellipsis.svg"));
    const auto tile = icon("icons/panel-right.svg");
    ASSERT_TRUE(tile);
    click(*tile);
    EXPECT_TRUE(until([&] { return !view().right_panel_visible; }));
    type_line("after-the-tile");
    EXPECT_TRUE(pane_shows("after-the-tile"));
}

}  // namespace
