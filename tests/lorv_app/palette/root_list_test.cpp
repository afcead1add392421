// The commands a window's palette opens with: the fixed groups in order,
// the toggles labelled by the window's state, one row per saved profile
// and one per other tab.

#include "lorv_app/palette/root_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace pl = lorv_app::palette;
namespace sp = lorv_core::config::ssh_profile;

const pl::Command* find(const std::vector<pl::Command>& list, std::string_view id) {
    auto it = std::ranges::find_if(list, [&](const pl::Command& c) { return c.kind.id() == id; });
    return it == list.end() ? nullptr : &*it;
}

TEST(RootList, GroupsInOrderWithTheirCounts) {
    const auto list = pl::root_commands({});
    std::map<pl::CommandGroup, int> counts;
    for (const auto& c : list) ++counts[c.group];
    EXPECT_EQ(counts[pl::CommandGroup::TabsPanes], 30);
    EXPECT_EQ(counts[pl::CommandGroup::Workspaces], 0);
    EXPECT_EQ(counts[pl::CommandGroup::View], 6);
    EXPECT_EQ(counts[pl::CommandGroup::Git], 10);
    EXPECT_EQ(counts[pl::CommandGroup::Terminal], 8);
    EXPECT_EQ(counts[pl::CommandGroup::Ssh], 3);
    EXPECT_EQ(counts[pl::CommandGroup::Agents], 2);
    EXPECT_EQ(counts[pl::CommandGroup::Application], 10);
    EXPECT_TRUE(std::ranges::is_sorted(list, {}, &pl::Command::group));
    EXPECT_EQ(list.front().label, "New Tab");
    EXPECT_EQ(find(list, "quit")->secondary, "stops the server; every running shell ends");
    EXPECT_NE(find(list, "community"), nullptr);
    for (const char* hidden : {"new-workspace", "right-panel", "restart-daemon", "code-panel"})
        EXPECT_EQ(find(list, hidden), nullptr) << hidden;
}

TEST(RootList, TheSidebarTogglesFollowTheWindow) {
    struct Case {
        bool left, collapsed;
        const char* sidebar;
        const char* position;
    };
    const Case cases[] = {
        {false, false, "Show Left Sidebar", "Tab Bar: Move to Left Sidebar"},
        {true, true, "Show Left Sidebar", "Tab Bar: Move to Top"},
        {true, false, "Hide Left Sidebar", "Tab Bar: Move to Top"},
    };
    for (const auto& c : cases) {
        pl::RootInputs in;
        in.tab_bar_left = c.left;
        in.sidebar_collapsed = c.collapsed;
        const auto list = pl::root_commands(in);
        EXPECT_EQ(find(list, "left-sidebar")->label, c.sidebar);
        EXPECT_EQ(find(list, "tab-bar-position")->label, c.position);
    }
}

TEST(RootList, ProfilesAndTheOtherTabsFollowTheFixedRows) {
    pl::RootInputs in;
    in.tab_labels = {"editor", "server", "logs"};
    in.active = 1;
    auto named = sp::SshProfile::with_name("build");
    named.host = "build.example";
    auto bare = sp::SshProfile::with_name("");
    bare.host = "10.0.0.5";
    bare.user = "me";
    in.profiles = {named, bare};
    const auto list = pl::root_commands(in);
    ASSERT_GE(list.size(), 4u);
    const auto& last = list.end() - 4;
    EXPECT_EQ(last[0].label, "SSH: build");
    EXPECT_EQ(last[0].secondary, "build.example");
    EXPECT_EQ(last[0].kind, pl::CommandKind::for_profile(pl::CommandKind::Data::OpenSshProfile, named.id));
    EXPECT_EQ(last[1].label, "SSH: me@10.0.0.5");
    EXPECT_EQ(last[1].secondary, "me@10.0.0.5");
    EXPECT_TRUE(last[1].keywords.empty());
    EXPECT_EQ(last[2].label, "Switch to Tab: editor");
    EXPECT_EQ(last[2].kind, pl::CommandKind::numbered(pl::CommandKind::Data::SwitchToTab, 0));
    EXPECT_EQ(last[3].label, "Switch to Tab: logs");
    EXPECT_EQ(last[3].kind.index, 2u);
    // One tab alone: no switch row.
    in.tab_labels = {"only"};
    in.active = 0;
    for (const auto& c : pl::root_commands(in)) EXPECT_NE(c.kind.data, pl::CommandKind::Data::SwitchToTab);
}

}  // namespace
