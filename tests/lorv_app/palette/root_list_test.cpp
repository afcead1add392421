// The commands a window's palette opens with: the fixed groups in order,
// the toggles labelled by the window's state, one row per saved profile
// and one per other tab.

#include "lorv_app/palette/root_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace pl = lorv_app::palette;
namespace sp = lorv_core::config::ssh_profile;

// Looks a row up by its kind's id and returns the first match, or null when no row has it. The
// pointer points into the list passed in, so that list must outlive it. A temporary list will do
// only when the result is compared within the same expression, as the null checks below do.
const pl::Command* find(const std::vector<pl::Command>& list, std::string_view id) {
    auto it = std::ranges::find_if(list, [&](const pl::Command& c) { return c.kind.id() == id; });
    return it == list.end() ? nullptr : &*it;
}

TEST(RootList, GroupsInOrderWithTheirCounts) {
    const auto list = pl::root_commands({});
    std::map<pl::CommandGroup, int> counts;
    for (const auto& c : list) ++counts[c.group];
    // Empty inputs bring no profiles, tabs or numbered workspaces, so these counts cover the fixed
    // rows alone, 85 in all. A command added to a group or taken from it changes that group's
    // number here. A group with no rows reads as 0, since indexing the map creates the entry.
    EXPECT_EQ(counts[pl::CommandGroup::TabsPanes], 33);
    EXPECT_EQ(counts[pl::CommandGroup::Workspaces], 5);
    EXPECT_EQ(counts[pl::CommandGroup::View], 13);
    EXPECT_EQ(counts[pl::CommandGroup::Git], 10);
    EXPECT_EQ(counts[pl::CommandGroup::Terminal], 8);
    EXPECT_EQ(counts[pl::CommandGroup::Ssh], 3);
    EXPECT_EQ(counts[pl::CommandGroup::Agents], 2);
    EXPECT_EQ(counts[pl::CommandGroup::Application], 11);
    // Compares the rows by group alone, in the order of the enum's values. Rows of one group may
    // stand in any order among themselves, but a group split in two by another fails.
    EXPECT_TRUE(std::ranges::is_sorted(list, {}, &pl::Command::group));
    EXPECT_EQ(list.front().label, "New Tab");
    EXPECT_EQ(find(list, "quit")->secondary, "stops the server; every running shell ends");
    EXPECT_NE(find(list, "community"), nullptr);
    // These ids are missing for these inputs, not necessarily for others: "workspace-1" appears
    // once workspaces are counted, and "diff-wrap" once a diff is shown.
    for (const char* hidden : {"restart-daemon", "code-panel", "workspace-1", "diff-wrap"}) EXPECT_EQ(find(list, hidden), nullptr) << hidden;
    // Wrapping is offered while the tab shows a diff to wrap.
    pl::RootInputs with_diff;
    with_diff.diff_shown = true;
    // The temporary list lives until the end of this statement, long enough for the null
    // comparison. The pointer must not be kept beyond it.
    EXPECT_NE(find(pl::root_commands(with_diff), "diff-wrap"), nullptr);
}

// Every workspace feature is a row: a closed window's workspace is reached
// through the switcher or its number without a hand-edited file.
TEST(RootList, WorkspacesTheRightPanelAndNewWorktreeAreRows) {
    pl::RootInputs in;
    // Twelve is above the limit of nine numbered rows, so the count further down, 5 fixed rows
    // plus 9, also shows that workspaces 10 to 12 get none.
    in.workspace_count = 12;
    const auto list = pl::root_commands(in);
    struct Case {
        const char* id;
        const char* label;
        pl::CommandGroup group;
    };
    const Case cases[] = {
        {"switch-workspace", "Switch Workspace…", pl::CommandGroup::Workspaces},
        {"new-workspace", "New Workspace…", pl::CommandGroup::Workspaces},
        {"rename-workspace", "Rename Workspace…", pl::CommandGroup::Workspaces},
        {"stop-workspace", "Stop Workspace…", pl::CommandGroup::Workspaces},
        {"delete-workspace", "Delete Workspace…", pl::CommandGroup::Workspaces},
        {"workspace-1", "Go to Workspace 1", pl::CommandGroup::Workspaces},
        {"workspace-9", "Go to Workspace 9", pl::CommandGroup::Workspaces},
        {"search-tabs", "Search Tabs", pl::CommandGroup::View},
        {"right-panel", "Right Panel", pl::CommandGroup::View},
        {"right-panel-info", "Right Panel: Info", pl::CommandGroup::View},
        {"right-panel-changes", "Right Panel: Changes", pl::CommandGroup::View},
        {"right-panel-files", "Right Panel: Files", pl::CommandGroup::View},
        {"new-worktree-tab", "New Worktree Tab…", pl::CommandGroup::TabsPanes},
        {"move-tab-left", "Move Tab Left", pl::CommandGroup::TabsPanes},
    };
    for (const auto& c : cases) {
        const pl::Command* row = find(list, c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(row->label, c.label);
        EXPECT_EQ(row->group, c.group) << c.id;
    }
    // Nine numbered rows at most, as many as there are workspaces below that.
    EXPECT_EQ(std::ranges::count(list, pl::CommandGroup::Workspaces, &pl::Command::group), 5 + 9);
    // Changes the inputs only for the call on the next line. The checks after it still read the
    // list built for twelve workspaces, which is why "workspace-9" can be looked up there.
    in.workspace_count = 2;
    EXPECT_EQ(find(pl::root_commands(in), "workspace-3"), nullptr);
    EXPECT_TRUE(std::ranges::is_sorted(list, {}, &pl::Command::group));
    // The numbered rows show the key of their action.
    EXPECT_EQ(pl::keys_of(find(list, "workspace-9")->kind).action, "SelectWorkspace9");
    EXPECT_EQ(pl::keys_of(find(list, "switch-workspace")->kind).action, "ToggleSwitcher");
}

// A machine's rows show only while they apply: signing in after ssh was
// refused, and renaming a saved host's machine; each runs its action.
TEST(RootList, TheMachinesRowsFollowWhatTheWindowOffers) {
    struct Case {
        const char* id;
        // A pointer to the one input flag that brings this row, so a single loop can switch on a
        // different flag for each case.
        bool pl::RootInputs::*offered;
        const char* label;
        const char* action;
    };
    const Case cases[] = {
        {"machine-ssh-tab", &pl::RootInputs::offer_ssh_tab, "Open SSH Tab to This Workspace's Machine", "OpenMachineSshTab"},
        {"machine-save-password", &pl::RootInputs::offer_save_password, "Save Password for This Workspace's Machine…",
         "SaveMachinePassword"},
        {"rename-machine", &pl::RootInputs::offer_rename_machine, "Rename Machine…", "RenameMachine"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(pl::root_commands({}), c.id), nullptr) << c.id;
        pl::RootInputs in;
        // The inputs are fresh in each round, so only this case's flag is on and the row's
        // presence can be due to nothing else.
        in.*c.offered = true;
        const auto list = pl::root_commands(in);
        const pl::Command* row = find(list, c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(row->label, c.label);
        EXPECT_EQ(row->group, pl::CommandGroup::Workspaces);
        EXPECT_EQ(pl::keys_of(row->kind).action, c.action);
        // The optional row has to be placed within its group; appended at the end of the list, it
        // would break the order.
        EXPECT_TRUE(std::ranges::is_sorted(list, {}, &pl::Command::group));
    }
}

TEST(RootList, TheSidebarTogglesFollowTheWindow) {
    struct Case {
        bool left, collapsed;
        const char* sidebar;
        const char* position;
    };
    // The sidebar label reads "Hide" only for a left tab bar that is not collapsed. The position
    // label follows the left flag alone: collapsing changes the first label and leaves the second.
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

// The server rows are there only while the window's strip offers them.
TEST(RootList, InstallAndUpdateOfTheMachinesServerAreRowsWhenOffered) {
    struct Case {
        bool install, update;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        pl::RootInputs in;
        in.offer_server_install = c.install;
        in.offer_server_update = c.update;
        const auto list = pl::root_commands(in);
        const pl::Command* install = find(list, "install-remote-server");
        const pl::Command* update = find(list, "update-remote-server");
        EXPECT_EQ(install != nullptr, c.install);
        ASSERT_EQ(update != nullptr, c.update);
        // Null in two of the three cases, where the row is rightly absent and has no label to
        // check.
        if (update) {
            EXPECT_EQ(update->label, "Update lorv's Server on This Workspace's Machine…");
            EXPECT_EQ(update->group, pl::CommandGroup::Workspaces);
        }
    }
}

TEST(RootList, ProfilesAndTheOtherTabsFollowTheFixedRows) {
    pl::RootInputs in;
    in.tab_labels = {"editor", "server", "logs"};
    // Tab 1, "server", is the active one and gets no switch row, which leaves "editor" and "logs".
    in.active = 1;
    auto named = sp::SshProfile::with_name("build");
    named.host = "build.example";
    auto bare = sp::SshProfile::with_name("");
    bare.host = "10.0.0.5";
    bare.user = "me";
    in.profiles = {named, bare};
    const auto list = pl::root_commands(in);
    ASSERT_GE(list.size(), 4u);
    // Two profiles and two other tabs make the last four rows, with the profiles first. The size
    // check above keeps this iterator inside the list.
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
    // The index is the tab's position among all tabs, not among the rows: "logs" is the second
    // switch row but tab 2, because the active tab 1 is skipped without renumbering.
    EXPECT_EQ(last[3].kind.index, 2u);
    // Two other tabs that read alike are told apart by their folders; a
    // label of its own needs none.
    in.tab_labels = {"proj", "logs", "proj", "server"};
    // Folders pair with labels by position. "logs" has a folder too, yet its row shows none
    // because no other tab shares its label.
    in.tab_places = {"/home/me/a/proj", "/var/log", "/home/me/b/proj", ""};
    in.active = 3;
    std::vector<std::pair<std::string, std::optional<std::string>>> tabs;
    // The two profiles are still in the inputs, so the rows are filtered by kind before they are
    // compared.
    for (const auto& c : pl::root_commands(in))
        if (c.kind.data == pl::CommandKind::Data::SwitchToTab) tabs.emplace_back(c.label, c.secondary);
    EXPECT_EQ(tabs, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                        {"Switch to Tab: proj", "/home/me/a/proj"}, {"Switch to Tab: logs", std::nullopt}, {"Switch to Tab: proj", "/home/me/b/proj"}}));
    in.tab_places.clear();
    // One tab alone: no switch row.
    in.tab_labels = {"only"};
    // The earlier index 3 would lie outside a list of one tab.
    in.active = 0;
    for (const auto& c : pl::root_commands(in)) EXPECT_NE(c.kind.data, pl::CommandKind::Data::SwitchToTab);
}

}  // namespace
