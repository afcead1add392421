// The title bar as a user meets it: the application menu's tile shows
// while the pointer is over the bar or its menu is open and holds the six
// menus in both tab-bar positions; folding the sidebar leaves the buttons
// that bring it back; a tab opened from the "+" menu takes the keyboard;
// a tab's rename box stands where its label was.

#include <cstdio>

#include "lorv_app/tab_strip/tab_area.hpp"
#include "root_fixture.hpp"

namespace {

using namespace root_testing;
using lorv_core::config::TabBarPosition;
namespace ts = lorv_app::tab_strip;

class TitleBarTest : public RootServerTest {
protected:
    std::vector<std::string> scene() {
        window().refresh();
        frame();
        return record(window().last_scene());
    }
    // The top left corner of the first icon or text of the scene holding
    // `needle`; none when nothing does.
    std::optional<Point> drawn(const std::string& needle) {
        for (const auto& l : scene()) {
            if (l.find(needle) == std::string::npos) continue;
            float x = 0, y = 0;
            if (std::sscanf(l.c_str(), "icon %f,%f", &x, &y) == 2 || std::sscanf(l.c_str(), "text %f,%f", &x, &y) == 2)
                return Point{x, y};
        }
        return std::nullopt;
    }
    bool shows(const std::string& needle) { return drawn(needle).has_value(); }
    void click_icon(const std::string& path) {
        auto at = drawn(path);
        ASSERT_TRUE(at) << path;
        click({at->x + 4, at->y + 4});
    }
    void click_text(const std::string& label) {
        auto at = drawn("\"" + label + "\"");
        ASSERT_TRUE(at) << label;
        click({at->x + 3, at->y - 4});
    }
    // Where the chip (tabs on top) or the sidebar row of tab `i` was painted.
    std::optional<Bounds> place_of(std::size_t i, bool row) {
        for (const auto& e : row ? *view().drops.row_bounds : *view().drops.tab_bounds)
            if (e.tab == i) return e.bounds;
        return std::nullopt;
    }
    void place_tabs(TabBarPosition p) {
        config().tab_bar_position = p;
        window().refresh();
        frame();
    }
};

TEST_F(TitleBarTest, TheMenusOpenFromTheChromeInBothLayouts) {
    open_tabs(1);
    for (TabBarPosition p : {TabBarPosition::Top, TabBarPosition::Left}) {
        SCOPED_TRACE(p == TabBarPosition::Top ? "top" : "left");
        place_tabs(p);
        move({20, 300});
        EXPECT_FALSE(shows("icons/ellipsis.svg"));
        // Over the bar the tile shows, and stays while the pointer is on it.
        move({300, 20});
        ASSERT_TRUE(shows("icons/ellipsis.svg"));
        auto tile = *drawn("icons/ellipsis.svg");
        move({tile.x + 4, tile.y + 4});
        EXPECT_TRUE(shows("icons/ellipsis.svg"));
        click({tile.x + 4, tile.y + 4});
        for (const char* menu : {"\"lorv\"", "\"File\"", "\"Edit\"", "\"View\"", "\"Window\"", "\"Help\"", "\"Settings…\""})
            EXPECT_TRUE(shows(menu)) << menu;
        // The pointer leaves the bar for the menu: tile and menu stay.
        move({400, 300});
        EXPECT_TRUE(shows("icons/ellipsis.svg"));
        // File's New Tab reaches the window.
        const std::size_t before = st().tabs.size();
        click_text("File");
        click_text("New Tab");
        ASSERT_TRUE(all_landed());
        EXPECT_EQ(st().tabs.size(), before + 1);
        EXPECT_FALSE(shows("\"Help\""));
    }
}

TEST_F(TitleBarTest, FoldingTheSidebarLeavesTheButtonsThatBringItBack) {
    place_tabs(TabBarPosition::Left);
    open_tabs(1);
    ASSERT_TRUE(view().sidebar_shown(app));
    click_icon("icons/panel-left.svg");  // the sidebar's own button
    EXPECT_TRUE(view().sidebar_collapsed);
    EXPECT_TRUE(config().sidebar_collapsed);
    EXPECT_FALSE(view().sidebar_shown(app));
    // The title bar keeps a new-tab button and the one that expands.
    EXPECT_TRUE(shows("icons/plus.svg"));
    click_icon("icons/panel-left.svg");
    EXPECT_FALSE(view().sidebar_collapsed);
    EXPECT_FALSE(config().sidebar_collapsed);
    EXPECT_TRUE(view().sidebar_shown(app));
    EXPECT_TRUE(shows("icons/search.svg"));
}

TEST_F(TitleBarTest, ATabOpenedFromThePlusMenuTakesTheKeyboard) {
    place_tabs(TabBarPosition::Top);
    open_tabs(1);
    click_icon("icons/plus.svg");
    auto local = drawn("\"Local\"");
    ASSERT_TRUE(local);
    // The first row under the "Local" heading opens a tab of this computer.
    press({local->x + 20, local->y + 20});
    release({local->x + 20, local->y + 20});
    ASSERT_EQ(st().tabs.size(), 2u);
    ASSERT_TRUE(all_landed());
    const auto* v = st().tabs[st().active].pane.terminals().at(0).read(app);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->focus_handle.is_focused(window()));
}

TEST_F(TitleBarTest, TheRenameBoxStandsInPlaceOfTheLabelAndStartsFromIt) {
    open_tabs(2);
    on_state([](w::LorvApp& s, auto&) { s.tabs[1].name = "build"; });
    for (TabBarPosition p : {TabBarPosition::Top, TabBarPosition::Left}) {
        SCOPED_TRACE(p == TabBarPosition::Top ? "top" : "left");
        place_tabs(p);
        for (std::size_t i : {0u, 1u}) {
            const std::string shown = ts::shown_label(st(), i, window(), app);
            ASSERT_FALSE(shown.empty());
            on_root([i](rv::RootView& r, auto& cx) { r.start_rename(i, *cx.app().window(r.window_id()), cx); });
            frame();
            ASSERT_TRUE(view().renaming);
            EXPECT_EQ(view().renaming->input.read(app)->value(), shown);
            frame();
            const auto place = place_of(i, p == TabBarPosition::Left);
            ASSERT_TRUE(place);
            const Bounds box = view().renaming->input.read(app)->layout()->bounds;
            EXPECT_TRUE(place->contains(box.center())) << i;
            // Enter keeps the name as it was.
            key("enter");
            EXPECT_FALSE(view().renaming);
        }
        EXPECT_FALSE(st().tabs[0].name);
        EXPECT_EQ(st().tabs[1].name, std::optional<std::string>("build"));
    }
}

}  // namespace
