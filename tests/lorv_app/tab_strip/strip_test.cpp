// The tab strip driven by pointer events: chips, close buttons, the
// context menu, drag reordering and the new-tab menu.

#include <gtest/gtest.h>

#include "lorv_app/tab_strip/tab_menu.hpp"
#include "strip_fixture.hpp"

namespace tab_strip_testing {
namespace {

using ts::GroupKey;

class Strip : public AreaTest {
protected:
    void three() {
        tabs = {tab("one"), tab("two"), tab("three")};
        open_area();
    }
};

TEST_F(Strip, ClickActivatesDoubleClickIsTheTitleBarsAndCloseDoesNotActivate) {
    three();
    click(chip(2));
    EXPECT_EQ(log, (std::vector<std::string>{"activate 2"}));
    click(chip(1), 2);
    EXPECT_EQ(log.back(), "double");
    log.clear();
    const Bounds b = st().tab_bounds.at(0);
    move_to(b.center());
    click({b.right() - 6 - 12, b.top() + 3 + 12});
    EXPECT_EQ(log, (std::vector<std::string>{"close 0"}));
}

// A chip's close button shows only under the pointer: Tab never stops on
// it, so a Space typed after Tab closes no tab.
TEST_F(Strip, TabPassesOverTheHiddenCloseButtons) {
    three();
    for (int i = 0; i < 6; ++i) {
        key("tab");
        key("space");
    }
    for (const auto& l : log) EXPECT_FALSE(l.starts_with("close")) << l;
}

TEST_F(Strip, ChipsShowIdentityDirectoryAndGitWhileTheyFit) {
    ts::TabInfo t;
    t.label = "app";
    t.identity = "dev@build";
    t.directory = "/home/dev/src/app";
    t.git = ts::GitStatus{"main", 12, 3};
    tabs = {t};
    open_area({1200, 200});
    EXPECT_TRUE(has("\"dev@build\""));
    EXPECT_TRUE(has("\"/home/dev/src/app\""));
    EXPECT_TRUE(has("\"main\""));
    EXPECT_TRUE(has("\"+12\""));
    EXPECT_TRUE(has("\"\u22123\""));
    // Thirty tabs share the row: the git part goes first.
    tabs.assign(30, t);
    redraw();
    EXPECT_FALSE(has("\"main\""));
    EXPECT_GT(st().tab_bounds.size(), 29u);
    EXPECT_GE(st().tab_bounds[29].size.width, 0.f);
}

TEST_F(Strip, AChipWithNothingToShowStillSaysWhichTabItIs) {
    ts::TabInfo fresh;
    fresh.label = "lorv";
    fresh.chip_label = "Shell 1";
    ts::TabInfo titled = fresh;
    titled.chip_label = "vim notes.txt";
    tabs = {fresh, titled};
    open_area({1200, 200});
    EXPECT_TRUE(has("\"Shell 1\""));
    EXPECT_TRUE(has("\"vim notes.txt\""));
    // A chip that knows a directory shows the directory instead.
    tabs[0].directory = "/srv/www";
    redraw();
    EXPECT_FALSE(has("\"Shell 1\""));
    EXPECT_TRUE(has("\"/srv/www\""));
}

// The chips and their close buttons take the pointer, yet the strip still
// counts as hovered, so the window's chrome stays visible over a chip.
TEST_F(Strip, ChromeShowsWhileThePointerIsOverAChip) {
    three();
    EXPECT_FALSE(has("icons/ellipsis.svg"));
    move_to(chip(1));
    redraw();
    EXPECT_TRUE(st().strip_hovered);
    EXPECT_TRUE(has("icons/ellipsis.svg"));
    const Bounds b = st().tab_bounds.at(1);
    move_to({b.right() - 6 - 12, b.top() + 3 + 12});  // the close button
    redraw();
    EXPECT_TRUE(st().strip_hovered);
    move_to({500, 300});  // below the strip
    redraw();
    EXPECT_FALSE(st().strip_hovered);
    EXPECT_FALSE(has("icons/ellipsis.svg"));
}

TEST_F(Strip, KeyHintsReplaceTheCloseButtonForTheFirstNine) {
    tabs.assign(10, tab("t"));
    key_hints = true;
    open_area({1600, 200});
    for (int n = 1; n <= 9; ++n) EXPECT_TRUE(has("\"" + std::to_string(n) + "\"")) << n;
    EXPECT_FALSE(has("\"10\""));
    EXPECT_EQ(scene_text().find("stock/close.svg"), std::string::npos);
}

TEST_F(Strip, DraggingAChipReordersOnRelease) {
    three();
    const Bounds first = st().tab_bounds.at(0);
    const Bounds second = st().tab_bounds.at(1);
    const Point grab = first.center();
    press(grab);
    // Past the second chip's centre with the dragged chip's trailing edge.
    // (Each frame previews from the pointer of the move before it.)
    for (float dx : {4.f, 30.f, second.center().x - first.right() + 10, second.center().x - first.right() + 10})
        drag_to({grab.x + dx, grab.y});
    ASSERT_TRUE(st().reorder);
    EXPECT_EQ(st().reorder->target, 1u);
    release({grab.x + second.center().x - first.right() + 10, grab.y});
    redraw();
    EXPECT_EQ(applied, (std::vector<std::size_t>{1, 0, 2}));
    EXPECT_EQ(tabs[0].label, "two");
    EXPECT_FALSE(st().reorder);
    // Dropped where it started: nothing changes.
    applied.clear();
    press(chip(2));
    drag_to({chip(2).x + 5, chip(2).y});
    release({chip(2).x + 5, chip(2).y});
    redraw();
    EXPECT_TRUE(applied.empty());
}

TEST_F(Strip, ContextMenuActsOnTheClickedTab) {
    three();
    right_click(chip(1));
    EXPECT_TRUE(has("\"Close Tabs to the Right\""));
    key("end");
    key("enter");
    EXPECT_EQ(log, (std::vector<std::string>{"close_right 1"}));
    // On the last tab "Close Tabs to the Right" is disabled: the last choice is "Close Other Tabs".
    right_click(chip(2));
    key("end");
    key("enter");
    EXPECT_EQ(log.back(), "close_others 2");
    right_click(chip(0));
    auto at = text_at("Close Tab");
    ASSERT_TRUE(at);
    click(*at);
    EXPECT_EQ(log.back(), "close 0");
}

struct Entry {
    std::string label;
    bool disabled;
    bool checked;
};

std::vector<Entry> entries(const ts::AreaModel& m, std::size_t i, bool vertical = false) {
    std::vector<Entry> out;
    auto menu = ts::tab_context_menu(lorv::kit::PopupMenu(), i, vertical, std::make_shared<const ts::AreaModel>(m), ts::AreaOps{});
    for (const auto& e : menu.entries())
        if (e.kind == lorv::kit::MenuEntry::Kind::Item)
            out.push_back({e.item.label, e.item.disabled, e.item.checked});
        else if (e.kind == lorv::kit::MenuEntry::Kind::Heading)
            out.push_back({"# " + e.heading, false, false});
    return out;
}

bool has_entry(const std::vector<Entry>& es, const std::string& label, bool disabled = false, bool checked = false) {
    for (const auto& e : es)
        if (e.label == label) return e.disabled == disabled && e.checked == checked;
    return false;
}

TEST(TabContextMenu, EntriesAndTheirStates) {
    ts::AreaModel m;
    ts::TabInfo plain;
    m.tabs = {plain};
    auto es = entries(m, 0);
    EXPECT_TRUE(has_entry(es, "Close Other Tabs", true));
    EXPECT_TRUE(has_entry(es, "Close Tabs to the Right", true));
    EXPECT_TRUE(has_entry(es, "Close Tab"));
    EXPECT_TRUE(has_entry(es, "Copy Working Directory", true));
    EXPECT_FALSE(has_entry(es, "Mark as Unread", true) || has_entry(es, "Mark as Unread"));
    EXPECT_TRUE(has_entry(es, "# Move to Group"));
    EXPECT_FALSE(has_entry(es, "Group Automatically"));

    ts::TabInfo agent;
    agent.agent = ts::CLIAgent::Claude;
    agent.status = ts::AgentStatus::Working;
    agent.cwd_text = "/src";
    agent.group = GroupKey::custom("web");
    ts::TabInfo other;
    other.group = GroupKey::custom("api");
    m.tabs = {agent, other, plain};
    es = entries(m, 0, true);
    EXPECT_TRUE(has_entry(es, "Mark as Unread", true));
    EXPECT_TRUE(has_entry(es, "Copy Working Directory"));
    EXPECT_TRUE(has_entry(es, "Copy Session ID", true));
    EXPECT_TRUE(has_entry(es, "web", false, true));
    EXPECT_TRUE(has_entry(es, "api", false, false));
    EXPECT_TRUE(has_entry(es, "Group Automatically"));
    EXPECT_TRUE(has_entry(es, "Close Tabs Below"));
    m.tabs[0].status = ts::AgentStatus::Done;
    m.tabs[0].session_id = "s-1";
    es = entries(m, 0);
    EXPECT_TRUE(has_entry(es, "Mark as Unread"));
    EXPECT_TRUE(has_entry(es, "Copy Session ID"));
    // The fork and host entries follow the focused pane.
    EXPECT_FALSE(has_entry(es, "Fork Session") || has_entry(es, "Fork Session", true));
    m.tabs[0].can_fork = true;
    EXPECT_TRUE(has_entry(entries(m, 0), "Fork Session"));
    m.tabs[0].pane_remote = true;
    EXPECT_TRUE(has_entry(entries(m, 0), "Fork Session", true));
    m.tabs[0].pane_remote = false;
    m.tabs[0].session_id.reset();
    EXPECT_TRUE(has_entry(entries(m, 0), "Fork Session", true));
    EXPECT_FALSE(has_entry(entries(m, 0), "Edit Host\u2026") || has_entry(entries(m, 0), "Save as SSH Host\u2026"));
    lorv_core::config::ssh_profile::SshProfile saved;
    saved.host = "build";
    m.tabs[0].ssh_target = lorv_app::window::model::SshHostTarget{saved.id, saved};
    EXPECT_TRUE(has_entry(entries(m, 0), "Edit Host\u2026"));
    m.tabs[0].ssh_target->saved.reset();
    EXPECT_TRUE(has_entry(entries(m, 0), "Save as SSH Host\u2026"));
    m.settings.grouping = lorv_core::config::SidebarGrouping::None;
    es = entries(m, 0);
    EXPECT_FALSE(has_entry(es, "# Move to Group"));
    EXPECT_FALSE(has_entry(es, "web", false, true));
}

TEST_F(Strip, NewGroupGetsTheFirstFreeNameAndStartsItsRename) {
    tabs = {tab("a"), tab("b")};
    tabs[1].group = GroupKey::custom("New Group");
    open_area();
    right_click(chip(0));
    auto at = text_at("New Group\u2026");
    ASSERT_TRUE(at);
    click(*at);
    EXPECT_EQ(log, (std::vector<std::string>{"group 0 custom:New Group 2", "rename_group custom:New Group 2"}));
}

// The saved hosts are ranked when the menu is shown: frames of the window
// with the menu closed never ask for them.
TEST_F(Strip, TheNewTabMenuAsksForTheSavedHostsOnlyWhileShown) {
    tabs = {tab("a"), tab("b")};
    int asked = 0;
    hosts_when_shown = [&asked] {
        ++asked;
        return std::vector<ts::HostGroup>{{"", {{ts::Uuid::new_v4(), "gamma", "me@gamma"}}}};
    };
    open_area();
    click(chip(1));
    redraw();
    EXPECT_EQ(asked, 0);
    const std::optional<Point> button = plus_button();
    ASSERT_TRUE(button);
    click(*button);
    EXPECT_TRUE(has("\"gamma\""));
    EXPECT_GE(asked, 1);
}

TEST_F(Strip, NewTabMenuOpensShellsAndCheckedHosts) {
    tabs = {tab("a")};
    shells = {{"zsh", {"/bin/zsh", {}, true}}, {"fish", {"/usr/bin/fish", {}, false}}};
    ts::HostGroup g{"", {{ts::Uuid::new_v4(), "alpha", "me@alpha"}, {ts::Uuid::new_v4(), "beta", ""}}};
    hosts = {g};
    open_area();
    auto plus = text_at("x");  // nothing: the button is an icon
    EXPECT_FALSE(plus);
    // The plus button stands right after the tab row.
    const Bounds row = st().tab_bounds.at(0);
    const std::optional<Point> button = plus_button();
    ASSERT_TRUE(button);
    EXPECT_GT(button->x, row.right());
    click(*button);
    EXPECT_TRUE(has("\"Local\""));
    EXPECT_TRUE(has("\"default\"") == false);  // the default name matches no shell here
    EXPECT_TRUE(has("\"Hold Alt to split\""));
    // Check a host: the open button counts it, and no host the menu
    // does not show (one deleted meanwhile).
    state.update(app, [](ts::AreaState& s, Context<ts::AreaState>&) { s.checked_hosts.insert(ts::Uuid::new_v4()); });
    auto alpha = text_at("alpha");
    ASSERT_TRUE(alpha);
    click({alpha->x - 12 - 18, alpha->y});
    EXPECT_TRUE(has("\"Open 1\""));
    auto open = text_at("Open 1");
    ASSERT_TRUE(open);
    press(*open);
    EXPECT_EQ(log.back(), "open 1");
    EXPECT_FALSE(has("\"Local\""));  // closed
    EXPECT_TRUE(st().checked_hosts.empty());
    // A shell with Alt held splits.
    click(*button);
    auto fish = text_at("fish");
    ASSERT_TRUE(fish);
    test_window().simulate(MouseDownEvent{MouseButton::Left, *fish, Modifiers{false, true}, 1, false});
    platform.run_until_parked();
    EXPECT_EQ(log.back(), "split /usr/bin/fish");
}

// The "+" menu by keys: Down and Up light its rows in order (shells, then
// hosts), Enter picks the lit one, Space checks a lit host; a key typed
// that is not the menu's closes it instead of vanishing in it.
TEST_F(Strip, TheNewTabMenuTakesArrowsAndEnterAndLetsTypingGo) {
    tabs = {tab("a")};
    shells = {{"zsh", {"/bin/zsh", {}, true}}, {"fish", {"/usr/bin/fish", {}, false}}};
    hosts = {ts::HostGroup{"", {{ts::Uuid::new_v4(), "alpha", "me@alpha"}, {ts::Uuid::new_v4(), "beta", ""}}}};
    open_area();
    const std::optional<Point> button = plus_button();
    ASSERT_TRUE(button);
    click(*button);
    ASSERT_TRUE(has("\"Local\""));
    key("enter");  // nothing lit yet: nothing picked
    EXPECT_TRUE(has("\"Local\""));
    key("down");
    key("down");
    EXPECT_EQ(st().new_tab_lit, std::optional<std::size_t>(1));
    key("enter");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "new /usr/bin/fish");
    EXPECT_FALSE(has("\"Local\""));
    // Up from none lights the last row; Space checks the host it is.
    click(*button);
    key("up");
    key("space");
    EXPECT_EQ(st().checked_hosts.size(), 1u);
    EXPECT_TRUE(has("\"Open 1\""));
    // Past the hosts comes the button that opens the checked ones.
    key("up");
    key("up");
    key("up");
    key("up");
    key("enter");
    EXPECT_EQ(log.back(), "open 1");
    // A letter is not the menu's.
    click(*button);
    ASSERT_TRUE(has("\"Local\""));
    key("x", "x");
    EXPECT_FALSE(has("\"Local\""));
}

// Many saved hosts in a short window: the hosts' list scrolls, its rows
// keep their height, and Down brings the lit host into sight; keys that
// come faster than frames (Down held) each move the lit row one on.
TEST_F(Strip, TheNewTabMenuScrollsToItsLitHostAndCountsEveryKey) {
    tabs = {tab("a")};
    shells = {{"bash", {"/bin/bash", {}, true}}};
    ts::HostGroup g;
    for (int i = 0; i < 12; ++i) g.rows.push_back({ts::Uuid::new_v4(), "host" + std::to_string(10 + i), "me@h" + std::to_string(i)});
    hosts = {g};
    open_area({1000, 340});
    const std::optional<Point> button = plus_button();
    ASSERT_TRUE(button);
    click(*button);
    const auto first = text_at("host10"), second = text_at("host11");
    ASSERT_TRUE(first && second);
    EXPECT_FLOAT_EQ(second->y - first->y, 30.f);  // whole rows, not squeezed ones
    // Twelve Downs before any frame: bash, then host10 to host20.
    for (int i = 0; i < 12; ++i) test_window().simulate(KeyDownEvent{*Keystroke::parse("down"), false});
    platform.run_until_parked();
    EXPECT_EQ(st().new_tab_lit, std::optional<std::size_t>(11));
    redraw();
    const auto lit = text_at("host20"), hint = text_at("Hold Alt to split");
    ASSERT_TRUE(lit && hint);
    EXPECT_LT(lit->y, hint->y);  // above the line under the list: in sight
    EXPECT_GT(lit->y, text_at("SSH")->y);
}

// The "…" menu opened by its command: its first entry lit, the keyboard in it.
TEST_F(Strip, TheMoreMenuOpensByItsCommandWithItsFirstEntryLit) {
    tabs = {tab("a")};
    open_area();
    EXPECT_FALSE(has("\"Command Palette…\""));
    ts::open_more_menu(state, window(), app);
    platform.run_until_parked();
    redraw();
    EXPECT_TRUE(has("\"Command Palette…\""));
    ASSERT_TRUE(st().app_menu);
    const auto* menu = st().app_menu->read(app);
    ASSERT_TRUE(menu && menu->open && !menu->levels.empty());
    EXPECT_EQ(menu->levels[0].highlighted, std::optional<std::size_t>(0));
    key("escape");
    EXPECT_FALSE(has("\"Command Palette…\""));
}

}  // namespace
}  // namespace tab_strip_testing
