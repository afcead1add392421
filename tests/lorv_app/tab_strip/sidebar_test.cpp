// The tab sidebar driven by pointer events: sections and their headers,
// rows, search, folding, and dragging rows and whole groups.

#include <gtest/gtest.h>

#include "lorv_app/tab_strip/sidebar_view.hpp"
#include "strip_fixture.hpp"

namespace tab_strip_testing {
namespace {

using ts::GroupKey;

class Sidebar : public AreaTest {
protected:
    std::vector<std::string> config_changes;

    void SetUp() override {
        AreaTest::SetUp();
        settings.tabs_left = true;
        ops.update_config = [this](std::function<void(lorv_core::config::Config&)> f) {
            lorv_core::config::Config c;
            c.sidebar_collapsed_groups = settings.collapsed_groups;
            f(c);
            settings.collapsed_groups = c.sidebar_collapsed_groups;
            config_changes.push_back("config");
        };
    }
    // Repository a (tabs 0, 2), custom group web (1, 3), tab 4 in no group.
    void grouped() {
        tabs = {tab("a1"), tab("w1"), tab("a2"), tab("w2"), tab("loose")};
        tabs[0].group = tabs[2].group = GroupKey::path("/src/a");
        tabs[1].group = tabs[3].group = GroupKey::custom("web");
        tabs[0].git = tabs[2].git = ts::GitStatus{"main", 4, 1};
        open_area({900, 500});
    }
    Point row(std::size_t i) { return st().row_bounds.at(i)->center(); }
    std::optional<Bounds> header(const std::string& encoded) {
        for (const auto& z : st().group_zones)
            if (z.key.encode() == encoded) return z.bounds;
        return std::nullopt;
    }
    void drag(Point from, Point to) {
        press(from);
        for (int k = 1; k <= 4; ++k) drag_to({from.x, from.y + (to.y - from.y) * static_cast<float>(k) / 4});
        drag_to(to);
        release(to);
        redraw();
    }
};

TEST_F(Sidebar, SectionsWithHeadersSharedGitAndScratchLast) {
    grouped();
    const std::string s = scene_text();
    const auto at = [&](const char* t) { return s.find(std::string("\"") + t + "\""); };
    ASSERT_NE(at("A"), std::string::npos);
    ASSERT_NE(at("WEB"), std::string::npos);
    ASSERT_NE(at("SCRATCH"), std::string::npos);
    EXPECT_LT(at("A"), at("WEB"));
    EXPECT_LT(at("WEB"), at("SCRATCH"));
    EXPECT_LT(at("a1"), at("a2"));
    EXPECT_LT(at("a2"), at("w1"));
    // The repository's tabs agree on their branch: the header shows it once.
    std::size_t mains = 0;
    for (std::size_t p = s.find("\"main\""); p != std::string::npos; p = s.find("\"main\"", p + 1)) ++mains;
    EXPECT_EQ(mains, 1u);
    EXPECT_NE(s.find("icons/asterisk.svg"), std::string::npos);  // the custom group's mark
    click(row(3));
    EXPECT_EQ(log, (std::vector<std::string>{"activate 3"}));
}

// A long group name beside a short branch with large counts: the branch
// stays whole and the counts give way; with room, both show.
TEST_F(Sidebar, AGroupHeadersBranchComesBeforeItsCounts) {
    struct Case {
        const char* path;
        std::uint32_t added, deleted;
        bool counts_shown;
    } cases[] = {
        {"/src/source-control-workbench", 12345, 6789, false},
        {"/src/a", 4, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tabs = {tab("one"), tab("two")};
        for (auto& t : tabs) {
            t.group = GroupKey::path(c.path);
            t.git = ts::GitStatus{"main", c.added, c.deleted};
        }
        open_area({900, 500});
        EXPECT_TRUE(has("\"main\""));
        EXPECT_EQ(has("\"+" + std::to_string(c.added) + "\""), c.counts_shown);
    }
}

TEST_F(Sidebar, HeaderClickFoldsAndShowsTheCount) {
    grouped();
    click(header("custom:web")->center());
    EXPECT_EQ(settings.collapsed_groups, (std::vector<std::string>{"custom:web"}));
    redraw();
    EXPECT_FALSE(has("\"w1\""));
    EXPECT_TRUE(has("\"2\""));
    click(header("custom:web")->center());
    EXPECT_TRUE(settings.collapsed_groups.empty());
}

TEST_F(Sidebar, SearchFiltersRowsAndSaysWhenNothingMatches) {
    grouped();
    const auto input = *st().search;
    input.update(app, [](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value("  W2 ", cx); });
    redraw();
    EXPECT_TRUE(has("\"w2\""));
    EXPECT_FALSE(has("\"a1\""));
    EXPECT_FALSE(has("\"A\""));  // a section without a match is not shown
    input.update(app, [](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value("zzz", cx); });
    redraw();
    EXPECT_TRUE(has("\"Nothing matches zzz.\""));
}

// The search by keyboard alone: Down and Up move the outline through the
// matches in the order shown, Enter opens the outlined tab and hands the
// keyboard to its pane, Escape clears the field and goes back; a folded
// group shows the matches it holds while a query is typed.
TEST_F(Sidebar, SearchIsWalkedWithTheArrowsAndLeftWithEnterOrEscape) {
    settings.collapsed_groups = {"custom:web"};
    ops.focus_active = [this] { log.push_back("focus pane"); };
    grouped();
    EXPECT_FALSE(has("\"w1\""));
    const auto input = *st().search;
    const auto focus_field = [&] {
        input.read(app)->focus(window());
        platform.run_until_parked();
    };
    focus_field();
    type("1");  // a1, then w1 inside the folded group
    EXPECT_TRUE(has("\"w1\""));
    EXPECT_TRUE(has("\"a1\""));
    key("down");
    key("down");  // past the last match, back to the first
    key("down");
    key("enter");
    EXPECT_EQ(log, (std::vector<std::string>{"activate 1", "focus pane"}));
    EXPECT_EQ(input.read(app)->value(), "");
    redraw();
    EXPECT_FALSE(has("\"w1\""));  // folded again
    log.clear();
    focus_field();
    type("w");
    key("up");  // from the first match up to the last: w2
    key("enter");
    EXPECT_EQ(log, (std::vector<std::string>{"activate 3", "focus pane"}));
    log.clear();
    focus_field();
    type("zzz");
    key("enter");  // nothing to open
    EXPECT_TRUE(log.empty());
    key("escape");
    EXPECT_EQ(log, (std::vector<std::string>{"focus pane"}));
    EXPECT_EQ(input.read(app)->value(), "");
}

// A long sidebar builds the rows near its view; the others keep their
// places as spaces, so scrolling and clicking work as before.
TEST_F(Sidebar, RowsFarOutOfViewAreSpacesUntilScrolledTo) {
    for (int i = 0; i < 200; ++i) tabs.push_back(tab("row-" + std::to_string(i)));
    open_area({900, 500});
    redraw();
    EXPECT_TRUE(has("\"row-2\""));
    EXPECT_FALSE(has("\"row-150\""));
    ASSERT_TRUE(st().row_bounds.at(150)) << "a space still has its place";
    const float row_height = st().row_bounds.at(1)->size.height;
    EXPECT_EQ(st().row_bounds.at(150)->size.height, row_height);

    const Bounds list = *st().sidebar_list;
    const Point over{list.center().x, list.top() + 20};
    test_window().simulate(ScrollWheelEvent{over, {ScrollDelta::Unit::Pixels, {0, -150 * (row_height + 2)}}, {}, TouchPhase::Moved});
    platform.run_until_parked();
    redraw();
    std::optional<std::size_t> shown;
    for (std::size_t i = 0; i < tabs.size() && !shown; ++i)
        if (const auto& b = st().row_bounds.at(i); b && b->top() >= list.top() && b->bottom() <= list.bottom()) shown = i;
    ASSERT_TRUE(shown);
    EXPECT_GT(*shown, 100u);
    EXPECT_TRUE(has("\"row-" + std::to_string(*shown) + "\""));
    EXPECT_FALSE(has("\"row-2\""));
    click(row(*shown));
    EXPECT_EQ(log, (std::vector<std::string>{"activate " + std::to_string(*shown)}));
}

// However long the list, a frame builds about a view's worth of rows, and
// a tab made active (a new one at the end, one picked from the palette) is
// scrolled into view once; the user's scrolling then stands.
TEST_F(Sidebar, ALongListBuildsTheRowsInViewAndScrollsToTheActiveOne) {
    for (int i = 0; i < 2000; ++i) tabs.push_back(tab("row-" + std::to_string(i)));
    open_area({900, 500});
    redraw();
    const auto built = [&] {
        std::size_t n = 0;
        for (int i = 0; i < 2000; ++i) n += has("\"row-" + std::to_string(i) + "\"");
        return n;
    };
    const Bounds list = *st().sidebar_list;
    const float row_height = st().row_bounds.at(1)->size.height;
    EXPECT_LE(built(), static_cast<std::size_t>(list.size.height / row_height) + 8);
    EXPECT_TRUE(st().row_bounds.at(1999)) << "a row out of view still has its place";

    active = 1999;
    redraw();
    redraw();
    const auto last = *st().row_bounds.at(1999);
    EXPECT_TRUE(has("\"row-1999\""));
    EXPECT_GE(last.top(), list.top());
    EXPECT_LE(last.bottom(), list.bottom() + 1);
    EXPECT_FALSE(has("\"row-0\""));
    EXPECT_LE(built(), static_cast<std::size_t>(list.size.height / row_height) + 8);
    click(last.center());
    EXPECT_EQ(log, (std::vector<std::string>{"activate 1999"}));

    // Scrolled back up by the wheel, the list stays where the user put it.
    const Point over{list.center().x, list.top() + 20};
    test_window().simulate(ScrollWheelEvent{over, {ScrollDelta::Unit::Pixels, {0, 100000}}, {}, TouchPhase::Moved});
    platform.run_until_parked();
    redraw();
    redraw();
    EXPECT_TRUE(has("\"row-0\""));
    EXPECT_FALSE(has("\"row-1999\""));
}

// A group's header and rows keep their places when the list is virtual:
// a tab added to the first group moves the second group's rows down by one
// row, and a folded group's rows leave the list.
TEST_F(Sidebar, GroupsKeepTheirPlacesAsRowsComeAndFold) {
    grouped();
    const Bounds web_before = *header("custom:web");
    tabs.push_back(tab("a3"));
    tabs.back().group = GroupKey::path("/src/a");
    tabs.back().git = ts::GitStatus{"main", 4, 1};
    redraw();
    redraw();
    const Bounds web_after = *header("custom:web");
    EXPECT_GT(web_after.top(), web_before.top());
    EXPECT_TRUE(has("\"a3\""));
    settings.collapsed_groups = {"/src/a"};
    redraw();
    redraw();
    EXPECT_FALSE(has("\"a1\""));
    EXPECT_TRUE(has("\"w1\""));
    EXPECT_LT(header("custom:web")->top(), web_before.top());
}

// A tab whose group becomes known after it shows (its shell reported its
// folder) gets its header above it in view, not scrolled away above the top.
TEST_F(Sidebar, AHeaderThatComesAboveTheFirstRowShows) {
    tabs = {tab("a1")};
    open_area({900, 500});
    redraw();
    EXPECT_FALSE(header("/src/a"));
    tabs[0].group = GroupKey::path("/src/a");
    redraw();
    redraw();
    const Bounds list = *st().sidebar_list;
    ASSERT_TRUE(header("/src/a"));
    EXPECT_GE(header("/src/a")->top(), list.top());
    EXPECT_GT(st().row_bounds.at(0)->top(), header("/src/a")->top());
}

TEST_F(Sidebar, DraggingARowReordersWithinItsSection) {
    grouped();
    const Bounds second = *st().row_bounds.at(2);
    drag(row(0), {row(0).x, second.bottom() + 2});
    // The repository's rows swap; the other sections keep their order.
    EXPECT_EQ(applied, (std::vector<std::size_t>{2, 0, 1, 3, 4}));
}

TEST_F(Sidebar, DroppingARowOnAnotherGroupsHeaderMovesItThere) {
    grouped();
    const Bounds web = *header("custom:web");
    drag(row(4), {web.center().x, web.center().y});
    EXPECT_NE(std::find(log.begin(), log.end(), "group 4 custom:web"), log.end());
}

TEST_F(Sidebar, DraggingAGroupHeaderMovesTheWholeGroup) {
    grouped();
    const Bounds a = *header("/src/a");
    const Bounds web_row = *st().row_bounds.at(3);
    drag(a.center(), {a.center().x, web_row.bottom() + 4});
    EXPECT_EQ(applied, (std::vector<std::size_t>{1, 3, 0, 2, 4}));
}

TEST_F(Sidebar, HoverCardBringsBackWhatTheRowLeftOut) {
    using namespace std::chrono_literals;
    tabs = {tab("api"), tab("plain")};
    tabs[0].location = "dev@build ~/src/services/api";
    tabs[0].machine = "build.lan";
    tabs[0].git = ts::GitStatus{"feature/a-branch-name-far-too-long-for-a-sidebar-row", 7, 2};
    open_area({900, 500});
    const auto label = text_at("api");
    ASSERT_TRUE(label);
    move_to(*label);
    platform.advance_clock(600ms);
    EXPECT_TRUE(has("\"dev@build ~/src/services/api\""));
    EXPECT_TRUE(has("\"build.lan\""));
    EXPECT_TRUE(has("icons/machine-remote.svg"));
    EXPECT_TRUE(has("\"feature/a-branch-name-far-too-long-for-a-sidebar-row\""));
    // A row with nothing left out has no card.
    const auto other = text_at("plain");
    ASSERT_TRUE(other);
    move_to(*other);
    platform.advance_clock(600ms);
    EXPECT_FALSE(has("\"build.lan\""));
}

TEST_F(Sidebar, HoverCardIsAsLargeAsItsLinesAndCutsALongMachineLabel) {
    using namespace std::chrono_literals;
    tabs = {tab("api")};
    tabs[0].machine = "build-" + std::string(150, 'x') + ".lan";
    open_area({900, 500});
    move_to(*text_at("api"));
    platform.advance_clock(600ms);
    // The card's frame is the last quad in the popover colour.
    const std::string fill = " bg=" + to_string(lorv::kit::Theme::of(app).color(lorv::kit::Slot::PopoverBackground));
    std::optional<Bounds> card;
    for (const auto& l : scene()) {
        float x = 0, y = 0, w = 0, h = 0;
        if (l.starts_with("quad ") && l.find(fill) != std::string::npos &&
            std::sscanf(l.c_str(), "quad %f,%f %fx%f", &x, &y, &w, &h) == 4)
            card = Bounds{{x, y}, {w, h}};
    }
    ASSERT_TRUE(card) << scene_text();
    // One line: the card is not as tall as the window, and no wider than
    // the line's 420 px with the frame's padding and border.
    EXPECT_LT(card->size.height, 60) << scene_text();
    EXPECT_LE(card->size.width, 420 + 16 + 2);
    // The label ends in an ellipsis inside the card instead of running out of it.
    bool cut = false;
    for (const auto& l : scene())
        if (l.starts_with("text ") && l.find("\"build-x") != std::string::npos) cut = l.find("\u2026\"") != std::string::npos;
    EXPECT_TRUE(cut) << scene_text();
}

TEST(SidebarSearch, MatchesLabelTitleAndBranch) {
    ts::TabInfo t;
    t.label = "Server Logs";
    t.title = "tail -f /var/log/Syslog";
    t.git = ts::GitStatus{"feature/Login", 0, 0};
    for (const char* q : {"", "server", "syslog", "login"}) EXPECT_TRUE(ts::matches_query(t, q)) << q;
    EXPECT_FALSE(ts::matches_query(t, "nothing"));
    EXPECT_EQ(ts::upper("stra\u00dfe \u00e9t\u00e9"), "STRASSE \u00c9T\u00c9");
}

}  // namespace
}  // namespace tab_strip_testing
