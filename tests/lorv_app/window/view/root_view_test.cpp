// What a window's root view draws and keeps each frame: the home page of
// an empty window with its reopen row and key chords, the tab sidebar's
// presence, the pending activation and the tabs' activation stamps.

#include "lorv_app/window/view/home_page.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "root_fixture.hpp"

namespace {

using namespace root_testing;
using lorv_core::config::TabBarPosition;

// The text of the last frame, once the home page has faded in.
std::string drawn_text(TestPlatform& platform, Window& window) {
    platform.advance_clock(std::chrono::milliseconds(300));
    window.refresh();
    platform.run_until_parked();
    std::string out;
    for (const auto& line : record(window.last_scene()))
        if (line.rfind("text", 0) == 0) out += line + "\n";
    return out;
}

TEST(HomeLabels, LongLabelsAreCutAtTwentyCharacters) {
    EXPECT_EQ(rv::clamp_label("build"), "build");
    EXPECT_EQ(rv::clamp_label("abcdefghijklmnopqrst"), "abcdefghijklmnopqrst");
    EXPECT_EQ(rv::clamp_label("abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrst…");
    EXPECT_EQ(rv::clamp_label("ééééééééééééééééééééé"), "éééééééééééééééééééé…");
}

TEST(HomeLabels, ReopenLabelFromTheNameElseTheDirectory) {
    using w::SessionPane;
    using w::SessionTab;
    EXPECT_EQ(rv::reopen_label({}), std::nullopt);
    SessionTab named{SessionPane(SessionPane::Leaf{.cwd = "/srv/app"}), std::nullopt, "  build  ", std::nullopt};
    EXPECT_EQ(rv::reopen_label({named}), std::optional<std::string>("build"));
    SessionTab unnamed{SessionPane(SessionPane::Leaf{.cwd = "/srv/app"}), std::nullopt, "   ", std::nullopt};
    EXPECT_EQ(rv::reopen_label({named, unnamed}), std::optional<std::string>("app"));
    SessionTab nothing{SessionPane(SessionPane::Leaf{}), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(rv::reopen_label({nothing}), std::nullopt);
}

class RootViewTest : public RootServerTest {
protected:
    // The window's workspace lives on me@box..invalid, which no link
    // reaches: the empty label makes the resolver refuse the name itself,
    // so a press of Connect asks no name server off this machine.
    void on_another_machine() {
        auto* views = lorv_app::workspaces::WorkspaceStore::try_store(app);
        for (auto& v : views->views)
            if (v.id == st().workspace_id)
                v.host = lorv_core::config::session::RemoteRef{
                    lorv_core::config::session::RemoteTarget{lorv_core::config::session::RemoteTarget::Direct{"me", "box..invalid", 22}},
                    w::WorkspaceId::new_v4(), std::nullopt};
    }
};

TEST_F(RootViewTest, AnEmptyWindowShowsTheHomePageWithItsChords) {
    app.bind_keys({*KeyBinding::make("ctrl-shift-t", "lorv::NewTab")});
    window().refresh();
    frame();
    const auto text = drawn_text(platform, window());
    for (const char* row : {"\"New Tab\"", "\"Command Palette…\"", "\"Settings…\"", "Ctrl+Shift+T"})
        EXPECT_NE(text.find(row), std::string::npos) << row << " in\n"
                                                     << text;
    // Nothing to reopen: no reopen row.
    EXPECT_EQ(text.find("Reopen"), std::string::npos) << text;
    st().closed_tabs.push_back(w::SessionTab{w::SessionPane(w::SessionPane::Leaf{.cwd = "/"}), std::nullopt, std::nullopt, std::nullopt});
    window().refresh();
    frame();
    EXPECT_NE(drawn_text(platform, window()).find("\"Reopen Closed Tab\""), std::string::npos);
}

// Enter without a modifier, or a left click anywhere on the page, opens a
// tab; Enter with a modifier and a right click do nothing.
TEST_F(RootViewTest, TheHomePageOpensATabOnPlainEnter) {
    window().focus(st().focus_handle);
    frame();
    for (const char* stroke : {"ctrl-enter", "shift-enter", "alt-enter"}) key(stroke);
    EXPECT_TRUE(st().tabs.empty());
    key("enter");
    EXPECT_EQ(st().tabs.size(), 1u);
}

// The home page of a window whose workspace lives on another machine shows
// its status strip; a press on the strip's button is the strip's and opens
// no tab.
TEST_F(RootViewTest, TheHomePagesRemoteStripTakesItsOwnPresses) {
    on_another_machine();
    window().refresh();
    frame();
    const auto text = drawn_text(platform, window());
    ASSERT_NE(text.find("Not connected to me@box..invalid"), std::string::npos) << text;
    // The button's label, where it is drawn.
    float x = 0, y = 0;
    for (const auto& line : record(window().last_scene()))
        if (line.find("\"Connect\"") != std::string::npos) std::sscanf(line.c_str(), "text %f,%f", &x, &y);
    ASSERT_GT(x, 0.f);
    click({x + 4, y - 4});
    EXPECT_TRUE(st().tabs.empty());
}

// The rounded box of the given corner radius drawn around a point: the
// smallest such quad of the frame that holds it.
std::optional<Bounds> box_around(const std::vector<std::string>& lines, Point p, int radius) {
    const std::string corners = fmt::format(" radii={0},{0},{0},{0}", radius);
    std::optional<Bounds> best;
    for (const auto& l : lines) {
        if (l.rfind("quad ", 0) != 0 || l.find(corners) == std::string::npos) continue;
        float x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(l.c_str(), "quad %f,%f %fx%f", &x, &y, &w, &h) != 4) continue;
        if (p.x < x || p.x > x + w || p.y < y || p.y > y + h) continue;
        if (!best || w * h < best->size.width * best->size.height) best = Bounds{{x, y}, {w, h}};
    }
    return best;
}

// Where the first drawn run holding `part` starts (its baseline).
std::optional<Point> run_holding(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines) {
        if (l.rfind("text", 0) != 0 || l.find(part) == std::string::npos) continue;
        float x = 0, y = 0;
        if (std::sscanf(l.c_str(), "text %f,%f", &x, &y) == 2) return Point{x, y};
    }
    return std::nullopt;
}

// The status strip of a workspace of another machine whose link is down
// takes a row of its own above the panes: the panes, and the notice each
// shows while its link is down, start below it instead of under it.
TEST_F(RootViewTest, TheRemoteStripStandsAboveThePanesNotOverThem) {
    open_tabs(1);
    on_another_machine();
    const auto leaves = st().tabs[0].pane.leaves();
    ASSERT_TRUE(leaves[0].as_terminal());
    leaves[0].as_terminal()->update(app, [](lorv_app::terminal::view::TerminalView& t, auto& cx) {
        t.remote_link_down = true;
        cx.notify();
    });
    const auto lines = scene();
    const auto strip_text = run_holding(lines, "Not connected to me@box..invalid");
    const auto notice_text = run_holding(lines, "Not connected to the server");
    ASSERT_TRUE(strip_text && notice_text) << fmt::format("{}", fmt::join(lines, "\n"));
    const auto strip = box_around(lines, {strip_text->x, strip_text->y - 2}, 10);
    const auto notice = box_around(lines, {notice_text->x, notice_text->y - 2}, 6);
    ASSERT_TRUE(strip && notice);
    // The pane's notice stands 12 px below the pane's top edge.
    EXPECT_GE(notice->origin.y - 12, strip->origin.y + strip->size.height)
        << "strip " << strip->origin.y << "+" << strip->size.height << ", notice at " << notice->origin.y;
}

TEST_F(RootViewTest, AFailureNoticeCarriesTheErrorMark) {
    lorv_core::config::ssh_profile::QuickConnect target;
    target.host = "-oProxyCommand=touch-pwned";
    on_state([&](w::LorvApp& s, auto& cx) { s.quick_connect(target, cx); });
    auto kit_root = lorv::kit::Root::of(window());
    ASSERT_TRUE(kit_root);
    const auto& shown = kit_root->read(app)->notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].n.kind, lorv::kit::Notification::Kind::Error) << shown[0].n.text;
    EXPECT_TRUE(st().tabs.empty());
}

TEST_F(RootViewTest, TheHomePageOpensATabOnALeftClickAnywhere) {
    press({400, 300}, MouseButton::Right);
    release({400, 300}, MouseButton::Right);
    EXPECT_TRUE(st().tabs.empty());
    click({30, 470});
    EXPECT_EQ(st().tabs.size(), 1u);
}

// Drawing reads the workspace records for the title; a window that is still
// must not ask for another frame because of it (it would redraw forever).
TEST_F(RootViewTest, AStillWindowAsksForNoFurtherFrame) {
    for (std::size_t tabs : {0, 1}) {
        if (tabs) open_tabs(tabs);
        frame();
        const auto drawn = window().frames_drawn();
        frame();
        frame();
        EXPECT_EQ(window().frames_drawn(), drawn) << tabs << " tabs";
        EXPECT_FALSE(tw().frame_requested()) << tabs << " tabs";
    }
}

// The home page's cursor blinks; with a tab the window keeps no timer for
// it, and closing the last tab brings the blinking back.
TEST_F(RootViewTest, TheHomeCursorBlinksOnlyWhileTheWindowHasNoTab) {
    auto blinks = [&] {
        const bool before = view().home_cursor_visible;
        for (int i = 0; i < 12; ++i) {
            platform.advance_clock(std::chrono::milliseconds(100));
            frame();
            if (view().home_cursor_visible != before) return true;
        }
        return false;
    };
    EXPECT_TRUE(blinks());
    open_tabs(1);
    // The next tick finds the tab, shows the cursor and ends the timer.
    platform.advance_clock(std::chrono::milliseconds(600));
    frame();
    EXPECT_TRUE(view().home_cursor_visible);
    EXPECT_FALSE(blinks());
    on_state([](w::LorvApp& s, auto& cx) { s.close_tab_inner(0, true, cx); });
    ASSERT_TRUE(st().tabs.empty());
    EXPECT_TRUE(blinks());
}

TEST_F(RootViewTest, ClosingTheLastTabShowsTheHomePageAndItsReopenRow) {
    open_tabs(1);
    EXPECT_EQ(drawn_text(platform, window()).find("\"Command Palette…\""), std::string::npos);
    on_state([](w::LorvApp& s, auto&) { s.tabs[0].name = "  build  "; });
    on_state([](w::LorvApp& s, auto& cx) { s.close_tab_inner(0, true, cx); });
    ASSERT_TRUE(st().tabs.empty());
    const auto text = drawn_text(platform, window());
    EXPECT_NE(text.find("Reopen \"build\""), std::string::npos) << text;
}

TEST_F(RootViewTest, TheSidebarShowsOnlyWithTabsOnTheLeftAndNotCollapsed) {
    struct Case {
        TabBarPosition position;
        bool collapsed;
        std::size_t tabs;
        bool sidebar;
    };
    const Case cases[] = {
        {TabBarPosition::Left, false, 1, true},
        {TabBarPosition::Left, true, 1, false},
        {TabBarPosition::Top, false, 1, false},
    };
    open_tabs(1);
    for (const auto& c : cases) {
        config().tab_bar_position = c.position;
        view().sidebar_collapsed = c.collapsed;
        // The sidebar's rows record their bounds as they paint; the
        // strip's chips record theirs; the window takes them at its next
        // frame.
        for (int i = 0; i < 2; ++i) {
            window().refresh();
            frame();
        }
        EXPECT_EQ(!view().drops.row_bounds->empty(), c.sidebar);
        EXPECT_EQ(!view().drops.tab_bounds->empty(), !c.sidebar && !c.collapsed);
        view().drops.row_bounds->clear();
        view().drops.tab_bounds->clear();
    }
}

TEST_F(RootViewTest, PendingActivationWaitsForItsTab) {
    open_tabs(2);
    const auto first = st().tabs[0].id;
    view().pending_activation = w::TabId::new_v4();
    window().refresh();
    frame();
    EXPECT_EQ(st().active, 1u);
    EXPECT_TRUE(view().pending_activation);
    view().pending_activation = first;
    window().refresh();
    frame();
    EXPECT_EQ(st().active, 0u);
    EXPECT_FALSE(view().pending_activation);
}

TEST_F(RootViewTest, StampsChangeOnlyWhenAnotherTabBecomesActive) {
    open_tabs(2);
    const auto clock = st().activation_clock;
    EXPECT_EQ(st().tabs[st().active].last_active, clock);
    window().refresh();
    frame();
    EXPECT_EQ(st().activation_clock, clock);
    on_state([](w::LorvApp& s, auto& cx) { s.activate(0, cx); });
    EXPECT_EQ(st().activation_clock, clock + 1);
    EXPECT_EQ(st().tabs[0].last_active, clock + 1);
    on_state([](w::LorvApp& s, auto& cx) { s.activate(1, cx); });
    EXPECT_EQ(st().activation_clock, clock + 2);
}

}  // namespace
