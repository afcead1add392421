// Opening windows: where a new window goes (saved frames, the minimum size,
// a frame off every display or partly off one, a small screen, the cascade,
// the start-up state), focusing a workspace's window instead of opening a
// second, and what a launch reopens and announces.

#include <gtest/gtest.h>

#include "lorv_app/window/registry/open.hpp"
#include "lorv_kit/notifications.hpp"
#include "windows_fixture.hpp"

namespace {

using namespace windows_testing;
using lorv_core::config::StartupMode;

// Checks window opening from the bottom up: first the pure calculation of a frame from saved
// state, displays and the number of open windows, then the calls that open, focus, restore and
// announce windows on a test platform. Those calls share the workspace store and the window
// registry, and tests read both to see which workspace has a window and which views count as open.
// Opening finishes asynchronously, so tests run the platform until it is idle before looking at a
// new window.
const Bounds kMain{{0, 0}, {1920, 1080}};
// Joins the main display's right edge at x 1920 but is shorter, 1024 against 1080.
const Bounds kRight{{1920, 0}, {1280, 1024}};
// A laptop's screen less a 27 px top panel.
const Bounds kLaptop{{0, 27}, {1366, 741}};

TEST(PlaceWindow, FramesFromSavedStateDisplaysAndOpenWindows) {
    struct Case {
        const char* name;
        bool remember;
        std::optional<Bounds> saved;
        std::vector<Bounds> displays;
        // How many windows are open already, not counting the one being placed; 0 means this is
        // the first.
        std::size_t open;
        StartupMode mode;
        // The windowed frame, expected even when the window starts maximized or full screen.
        Bounds frame;
        bool maximized, fullscreen;
    };
    // Centring 1440 by 900 on the main display gives x (1920 - 1440) / 2 = 240 and y (1080 - 900)
    // / 2 = 90. Each open window shifts that by 28 both ways, so one gives 268, 118 and two give
    // 296, 146, while five start over. On the laptop, 90 % of 1366 by 741 is cut to 1229 by 666.
    // The frame spanning two displays has 220 px of its width on the left one and 680 on the right
    // one, so it moves to x 1920.
    const Case cases[] = {
        {"no saved frame: default size centred", true, std::nullopt, {kMain}, 0, StartupMode::Normal, {{240, 90}, {1440, 900}}, false, false},
        {"remembering off ignores the saved frame", false, Bounds{{10, 10}, {800, 600}}, {kMain}, 0, StartupMode::Normal, {{240, 90}, {1440, 900}}, false, false},
        {"saved frame on the second display", true, Bounds{{2000, 100}, {900, 700}}, {kMain, kRight}, 0, StartupMode::Normal, {{2000, 100}, {900, 700}}, false, false},
        {"small saved frame raised to the minimum", true, Bounds{{100, 100}, {500, 300}}, {kMain}, 0, StartupMode::Normal, {{100, 100}, {720, 520}}, false, false},
        {"frame off every display re-centred, size kept", true, Bounds{{5000, 3000}, {1000, 800}}, {kMain, kRight}, 0, StartupMode::Normal, {{460, 140}, {1000, 800}}, false, false},
        {"touching a display's edge is not overlapping it", true, Bounds{{1920, 1080}, {800, 600}}, {kMain}, 0, StartupMode::Normal, {{560, 240}, {800, 600}}, false, false},
        {"a small screen: 90 % of its work area, centred", true, std::nullopt, {kLaptop}, 0, StartupMode::Normal, {{68, 64}, {1229, 666}}, false, false},
        {"remembering off on a small screen fits it too", false, Bounds{{0, 0}, {1440, 900}}, {kLaptop}, 0, StartupMode::Normal, {{68, 64}, {1229, 666}}, false, false},
        {"saved title bar above the screen: brought onto it, shrunk", true, Bounds{{-37, -66}, {1440, 900}}, {kLaptop}, 0, StartupMode::Normal, {{0, 27}, {1366, 741}}, false, false},
        {"saved frame hanging off the right: moved in, size kept", true, Bounds{{1800, 500}, {800, 600}}, {kMain}, 0, StartupMode::Normal, {{1120, 480}, {800, 600}}, false, false},
        {"saved frame across two displays goes onto the one it covers most", true, Bounds{{1700, 100}, {900, 700}}, {kMain, kRight}, 0, StartupMode::Normal, {{1920, 100}, {900, 700}}, false, false},
        {"the second window cascades", true, std::nullopt, {kMain}, 1, StartupMode::Normal, {{268, 118}, {1440, 900}}, false, false},
        {"the sixth window wraps to the first's place", true, std::nullopt, {kMain}, 5, StartupMode::Normal, {{240, 90}, {1440, 900}}, false, false},
        {"the first window maximized", true, std::nullopt, {kMain}, 0, StartupMode::Maximized, {{240, 90}, {1440, 900}}, true, false},
        {"later windows windowed whatever the start-up mode", true, std::nullopt, {kMain}, 2, StartupMode::Fullscreen, {{296, 146}, {1440, 900}}, false, false},
        {"the first window full screen", true, std::nullopt, {kMain}, 0, StartupMode::Fullscreen, {{240, 90}, {1440, 900}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = ws::place_window(c.remember, c.saved, c.displays, c.open, c.mode);
        EXPECT_EQ(p.frame, c.frame);
        EXPECT_EQ(p.maximized, c.maximized);
        EXPECT_EQ(p.fullscreen, c.fullscreen);
    }
}

TEST_F(WindowsTest, OpenAtUsesTheWorkspacesSavedFrameAndFocusesAnOpenWindowInstead) {
    const auto a = view(1);
    // Position 3000, 2000 is below both displays, and 500 by 300 is under the minimum, so both
    // corrections are needed at once. On the main display 720 by 520 centres at x (1920 - 720) / 2
    // = 600 and y (1080 - 520) / 2 = 280.
    views().views[0].window = lorv_core::config::window_state::WindowState{3000, 2000, 500, 300};
    platform.set_displays({kMain, kRight});
    ws::open_at(app, a, std::nullopt);
    platform.run_until_parked();
    ASSERT_EQ(platform.window_count(), 1u);
    // Off every display: centred on the main one, raised to the minimum size.
    EXPECT_EQ(platform.window(0).bounds(), (Bounds{{600, 280}, {720, 520}}));
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::most_recent(app), a);

    // Made inactive first, so that being active afterwards can only come from the second call. The
    // path given to that call does not lead to a second window either.
    platform.window(0).simulate_active(false);
    ws::open_at(app, a, std::filesystem::path("/tmp"));
    platform.run_until_parked();
    EXPECT_EQ(platform.window_count(), 1u);
    EXPECT_TRUE(platform.window(0).is_active());
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::count(app), 1u);
}

TEST_F(WindowsTest, OpenAtTabActivatesTheTabOnceItExists) {
    const auto a = view(1);
    const auto tab = lorv_core::base::Uuid::new_v4();
    ws::open_at_tab(app, a, tab);
    platform.run_until_parked();
    auto root = lorv_app::window::model::WindowRegistry::app_for(app, a);
    ASSERT_TRUE(root);
    // The window has no tab with this id yet, so the request must stay pending rather than be
    // dropped.
    EXPECT_EQ(root->upgrade()->read(app)->pending_tab, tab);
}

TEST_F(WindowsTest, ClosingAWindowMarksItsWorkspaceClosedAndUnregistersIt) {
    const auto a = view(1), b = view(2);
    ws::open_at(app, a, std::nullopt);
    ws::open_at(app, b, std::nullopt);
    platform.run_until_parked();
    ASSERT_EQ(lorv_app::window::model::WindowRegistry::count(app), 2u);
    // True means that the window agrees to close; the registry and the store are checked after the
    // platform has run.
    EXPECT_TRUE(platform.window(0).simulate_close_request());
    platform.run_until_parked();
    EXPECT_FALSE(lorv_app::window::model::WindowRegistry::window_for(app, a));
    EXPECT_FALSE(views().views[0].open);
    EXPECT_TRUE(views().views[1].open);
}

TEST_F(WindowsTest, RestoreTargetReopensOneWorkspaceAndDetachesTheOtherOpenOnes) {
    EXPECT_FALSE(ws::restore_target(app, std::nullopt));  // nothing stored
    // Three views are open and one is closed. Restoring the newest detaches the other two, and the
    // closed one is not counted.
    const auto older = view(5), newest = view(9), other = view(7), closed = view(8, false, false);
    views().active = newest;
    auto target = ws::restore_target(app, std::nullopt);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->workspace, newest);
    EXPECT_EQ(target->detached, 2u);
    EXPECT_EQ(views().active, newest);
    // Exactly one view may stay open, or the next launch would take the detached workspaces for
    // open windows.
    for (const auto& v : views().views) EXPECT_EQ(v.open, v.id == newest) << v.id.to_string();
    // Saved at once.
    auto saved = WindowViews::load();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->active, newest);
    (void)older, (void)other, (void)closed;
}

// With no view open, the most recent closed one is chosen. Nothing was detached, so there is
// nothing to announce.
TEST_F(WindowsTest, NoWindowOpenAtQuitReattachesTheLastClosedOneWithoutANotice) {
    view(5, false, false);
    const auto last = view(9, false, false);
    auto target = ws::restore_target(app, std::nullopt);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->workspace, last);
    EXPECT_EQ(target->detached, 0u);
}

TEST_F(WindowsTest, AnOpenPathIsNotOpenedInAWorkspaceOfAnotherMachine) {
    const auto remote = view(9, true);
    views().active = remote;
    // A local path means nothing on another machine, so there is no target. The refusal must also
    // leave the views as they were, since the second call still expects to restore the same
    // workspace.
    EXPECT_FALSE(ws::restore_target(app, std::filesystem::path("/tmp")));
    EXPECT_TRUE(views().views[0].open);  // untouched
    auto target = ws::restore_target(app, std::nullopt);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->workspace, remote);
}

TEST_F(WindowsTest, TheLaunchAnnouncesDetachedWorkspacesInTheRestoredWindow) {
    struct Case {
        std::size_t others;
        std::optional<std::string> notice;
    };
    const Case cases[] = {
        {0, std::nullopt},
        {1, "Only this window was restored — 1 workspace is still running in the background. Reopen it from the sidebar."},
        {2, "Only this window was restored — 2 workspaces are still running in the background. Reopen them from the sidebar."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.others);
        // Each case gets its own platform and app, so windows, stored views and notifications from
        // one case cannot show up in the next.
        TestPlatform p;
        App a{p};
        lorv::kit::init(a);
        a.set_global(lorv_app::config::Config{});
        WindowViews stored;
        WindowView main = WindowView::new_local();
        main.last_active = 100;
        stored.views.push_back(main);
        stored.active = main.id;
        // New local views count as open, so each of these is detached by the launch and adds one
        // to the number in the notice.
        for (std::size_t i = 0; i < c.others; ++i) stored.views.push_back(WindowView::new_local());
        WorkspaceStore::install(a, stored);
        ws::open_for_launch(a, std::nullopt);
        p.run_until_parked();
        ASSERT_EQ(lorv_app::window::model::WindowRegistry::most_recent(a), main.id);
        auto* win = a.window(*lorv_app::window::model::WindowRegistry::window_for(a, main.id));
        // Collects the text of each notification in the restored window, so a second or unexpected
        // one fails the comparison as well.
        std::vector<std::string> shown;
        if (auto root = lorv::kit::Root::of(*win))
            for (const auto& n : root->read(a)->notifications()) shown.push_back(n.n.text);
        if (c.notice)
            EXPECT_EQ(shown, std::vector<std::string>{*c.notice});
        else
            EXPECT_TRUE(shown.empty());
    }
}

TEST_F(WindowsTest, ReopenBringsTheMostRecentWindowForwardWithoutOpeningAnother) {
    const auto a = view(1);
    ws::open_at(app, a, std::nullopt);
    platform.run_until_parked();
    // Without this the window could still be active from being opened, and the check below would
    // pass even if reopening did nothing.
    platform.window(0).simulate_active(false);
    ws::reopen(app);
    EXPECT_EQ(platform.window_count(), 1u);
    EXPECT_TRUE(platform.window(0).is_active());
}

}  // namespace
