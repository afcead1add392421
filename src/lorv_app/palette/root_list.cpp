/*
 * Builds the flat list of commands a palette starts from, out of a fixed table of rows and the
 * state of the window passed in. The groups are walked in table order, and rows that depend on the
 * window are put in beside the fixed rows of their group; saved profiles and the other tabs follow
 * at the end. Each command carries its group, by which the search later cuts the list into
 * sections while keeping the order made here. That order also settles ties between equally good
 * matches, so moving a row changes what the user sees.
 */
#include "lorv_app/palette/root_list.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

#include <algorithm>

namespace lorv_app::palette {

namespace msg = lorv_app::i18n::msg;

namespace {

namespace i18n = lorv_app::i18n;
using G = CommandGroup;

// One fixed row, held as message keys rather than text. The text is looked up when the row becomes
// a command, so the table itself does not depend on the interface language.
struct Row {
    // Must be an id of the kind table in command.cpp, because row_command relies on finding it.
    std::string_view id;
    i18n::L10nKey label;
    i18n::L10nKey secondary = 0;  // 0: none
};

// The rows of one group in the order they are listed. root_commands adds its extra rows when it
// meets the View and Workspaces entries, so each of those groups must appear here exactly once.
struct GroupRows {
    G group;
    std::vector<Row> rows;
};

// The fixed vocabulary. The View group's two toggles are labelled by the
// window's state and added apart.
const std::vector<GroupRows>& fixed_rows() {
    // Built at the first call and shared by every later one; nothing in it depends on a window.
    static const std::vector<GroupRows> rows{
        {G::TabsPanes,
         {{"new-tab", msg::PaletteNewTab}, {"rename-tab", msg::PaletteRenameTab}, {"split-right", msg::PaletteSplitRight}, {"split-down", msg::PaletteSplitDown}, {"zoom-pane", msg::PaletteToggleMaximizePane}, {"broadcast-input", msg::PaletteToggleBroadcastInput}, {"broadcast-pane", msg::ToggleBroadcastPane}, {"next-pane", msg::PaletteFocusNextPane}, {"prev-pane", msg::PaletteFocusPrevPane}, {"focus-pane-left", msg::FocusPaneLeft}, {"focus-pane-right", msg::FocusPaneRight}, {"focus-pane-up", msg::FocusPaneUp}, {"focus-pane-down", msg::FocusPaneDown}, {"resize-pane-left", msg::ResizePaneLeft}, {"resize-pane-right", msg::ResizePaneRight}, {"resize-pane-up", msg::ResizePaneUp}, {"resize-pane-down", msg::ResizePaneDown}, {"swap-pane-next", msg::SwapPaneNext}, {"swap-pane-prev", msg::SwapPanePrev}, {"next-tab", msg::NextTab}, {"prev-tab", msg::PrevTab}, {"move-tab-left", msg::MoveTabLeft}, {"move-tab-right", msg::MoveTabRight}, {"new-worktree-tab", msg::NewWorktreeTab}, {"copy-cwd", msg::PaletteCopyWorkingDirectory}, {"copy-tab", msg::PaletteCopyTab}, {"copy-agent-session-id", msg::PaletteCopyAgentSessionId, msg::TheCodingAgentSOwnSession}, {"fork-agent-session", msg::PaletteForkAgentSession, msg::BranchThisAgentSessionIntoA}, {"mark-tab-unread", msg::MarkTabUnread}, {"close-pane", msg::PaletteCloseActiveTab}, {"close-other-tabs", msg::PaletteCloseOtherTabs}, {"close-tabs-right", msg::PaletteCloseTabsToTheRight}, {"reopen-closed-tab", msg::PaletteReopenClosedTab}}},
        {G::Workspaces,
         {{"switch-workspace", msg::ToggleSwitcher}, {"new-workspace", msg::NewWorkspace}, {"rename-workspace", msg::RenameWorkspace}, {"stop-workspace", msg::PaletteStopWorkspace}, {"delete-workspace", msg::PaletteDeleteWorkspace}}},
        {G::View, {{"search-tabs", msg::SearchTabs}, {"right-panel", msg::ToggleRightPanel}, {"right-panel-info", msg::ShowRightPanelInfo}, {"right-panel-changes", msg::ShowRightPanelChanges}, {"right-panel-files", msg::ShowRightPanelFiles}, {"next-region", msg::FocusNextRegion}, {"prev-region", msg::FocusPrevRegion}, {"change-theme", msg::ChangeTheme}, {"reset-font-size", msg::PaletteResetFontSize}, {"full-screen", msg::ToggleFullscreen}, {"diff-view-mode", msg::ToggleDiffViewMode}, {"diff-wrap", msg::ToggleDiffWrap}, {"diff-show-all", msg::ShowAllDiffLines}}},
        {G::Git,
         {{"git-commit", msg::PaletteScmCommit}, {"git-stage-all", msg::ScmStageAll}, {"git-unstage-all", msg::ScmUnstageAll}, {"git-discard-all", msg::ScmDiscardAll, msg::ThrowsAwayEveryUncommittedChangeIn}, {"git-checkout", msg::ScmCheckoutBranch}, {"git-create-branch", msg::ScmCreateBranch}, {"git-sync", msg::ScmSync, msg::PullThenPush}, {"git-push", msg::ScmPush}, {"git-pull", msg::ScmPull}, {"git-fetch", msg::ScmFetch}}},
        {G::Terminal,
         {{"clear-scrollback", msg::PaletteClearScrollback}, {"find", msg::PaletteFindInTerminal}, {"find-next", msg::PaletteFindNext}, {"find-previous", msg::PaletteFindPrevious}, {"copy", msg::PaletteCopyText}, {"cut", msg::Cut}, {"paste", msg::PalettePasteText}, {"select-all", msg::PaletteSelectAll}}},
        {G::Ssh, {{"ssh-add-connection", msg::SSHAddConnection}, {"ssh-manage-profiles", msg::OpenSshProfiles}, {"ssh-reconnect", msg::RestartSshSession}}},
        {G::Agents, {{"agent-send-selection", msg::AgentSendSelection, msg::SelectionRunningCodingAgent}, {"agent-send-diff", msg::AgentSendGitDiffForReview, msg::GitDiffRunningCodingAgent}}},
        {G::Application,
         {{"new-window", msg::NewWindow}, {"settings", msg::PaletteOpenSettings}, {"keyboard-shortcuts", msg::PaletteShowKeyboardShortcuts}, {"more-menu", msg::ShowMoreMenu}, {"about", msg::PaletteAbout}, {"check-for-updates", msg::PaletteCheckForUpdates}, {"documentation", msg::PaletteOpenDocumentation}, {"community", msg::PaletteOpenCommunityChat}, {"report-issue", msg::PaletteReportIssue}, {"close-window", msg::CloseWindow, msg::ShellsKeepRunning}, {"quit", msg::QuitLorv, msg::StopsTheServerEveryRunningShell}}},
    };
    return rows;
}

// The rows that throw away changes, shells or tabs (each asks first or
// says what it ends).
constexpr std::string_view kDestructive[] = {"git-discard-all", "close-pane", "close-other-tabs", "close-tabs-right",
                                             "stop-workspace", "delete-workspace", "quit"};

// Turns a table row into a command. It goes through localized, so the row is also found by its
// name in the other languages.
Command row_command(const Row& r, G group) {
    // The lookup is dereferenced unchecked: an id added to the rows needs its entry in the kind
    // table too.
    Command c = Command::localized(r.label, *CommandKind::of(r.id));
    // The flag only affects ranking in a search, where such a command drops below harmless ones
    // with the same kind of match.
    c.destructive = std::ranges::find(kDestructive, r.id) != std::end(kDestructive);
    // Key 0 stands for no second text, so it cannot be used for a real message here.
    if (r.secondary) c.secondary = std::string(i18n::t(r.secondary));
    c.group = group;
    return c;
}

}  // namespace

// Reads nothing but its input and the interface language, so a change in the window shows only
// once the list is built again.
std::vector<Command> root_commands(const RootInputs& in) {
    std::vector<Command> out;
    for (const auto& g : fixed_rows()) {
        if (g.group == G::View) {
            // The sidebar exists only while the tab bar is on the left. With the bar on top the
            // label is therefore "show", whatever sidebar_collapsed says.
            const bool sidebar_shown = in.tab_bar_left && !in.sidebar_collapsed;
            // The two toggles come before the group's fixed rows. The label names what choosing
            // the row will do, while the id stays the same in both states, so its uses are counted
            // together.
            out.push_back(row_command({"left-sidebar", sidebar_shown ? i18n::L10nKey(msg::HideLeftSidebar) : i18n::L10nKey(msg::ShowLeftSidebar)}, G::View));
            out.push_back(row_command({"tab-bar-position", in.tab_bar_left ? i18n::L10nKey(msg::TabBarMoveToTop) : i18n::L10nKey(msg::TabBarMoveToLeftSidebar)}, G::View));
        }
        // Two rows are conditional: "diff-wrap" needs a shown diff and "diff-show-all" a cut one.
        // All others pass both tests, "diff-view-mode" included.
        for (const auto& r : g.rows)
            if ((in.diff_shown || std::string_view(r.id) != "diff-wrap") && (in.diff_cut || std::string_view(r.id) != "diff-show-all"))
                out.push_back(row_command(r, g.group));
        // From here on come the extra Workspaces rows, after the group's fixed ones: install,
        // update, the machine's rows, then the numbered workspaces.
        if (g.group == G::Workspaces && in.offer_server_install)
            out.push_back(row_command({"install-remote-server", msg::PaletteInstallServer}, G::Workspaces));
        if (g.group == G::Workspaces && in.offer_server_update)
            out.push_back(row_command({"update-remote-server", msg::PaletteUpdateServer}, G::Workspaces));
        if (g.group == G::Workspaces) {
            // Each row is paired with the input that offers it, and the array's order is the order
            // in the list. Any number of them may be offered at once.
            const std::pair<bool, Row> machine_rows[] = {
                {in.offer_ssh_tab, {"machine-ssh-tab", msg::PaletteOpenSshTab}},
                {in.offer_save_password, {"machine-save-password", msg::PaletteSavePassword}},
                {in.offer_rename_machine, {"rename-machine", msg::RenameMachine}},
            };
            for (const auto& [offered, row] : machine_rows)
                if (offered) out.push_back(row_command(row, G::Workspaces));
        }
        // The kind table ends at "workspace-9", so the cap also keeps the lookup below from
        // failing. With 12 workspaces there are rows 1 to 9, with none there are no rows.
        if (g.group == G::Workspaces)
            for (std::size_t n = 1; n <= std::min<std::size_t>(in.workspace_count, 9); ++n) {
                const std::string digit = std::to_string(n);
                // Uses make, since the label has a number filled in: the row is found by its label
                // in the current language or by its id, such as "workspace-3", but not by its name
                // in other languages.
                Command c = Command::make(i18n::fill_once(i18n::t(msg::GoToWorkspaceN), {{"n", digit}}), *CommandKind::of("workspace-" + digit));
                c.group = G::Workspaces;
                out.push_back(std::move(c));
            }
    }
    for (const auto& p : in.profiles) {
        // Serves as the second text, and as the title too when the profile has no name.
        const std::string connect = lorv_core::config::ssh_profile::to_connect_string(p);
        // The kind has no id, so the row gets no keywords and its uses are not counted; it is
        // found by its title or its connect string.
        Command c = Command::make(i18n::fill_once(i18n::t(msg::SSHTitle), {{"title", p.name.empty() ? connect : p.name}}),
                                  CommandKind::for_profile(CommandKind::Data::OpenSshProfile, p.id));
        c.secondary = connect;
        c.group = G::Ssh;
        out.push_back(std::move(c));
    }
    // Rows for the other tabs, at the end of the list but in the TabsPanes group, so the sections
    // show them after that group's fixed rows.
    for (std::size_t i = 0; i < in.tab_labels.size(); ++i) {
        // The skipped tab does not shift the numbers: with three tabs and tab 1 active, the rows
        // carry the indices 0 and 2.
        if (i == in.active) continue;
        Command c = Command::make(i18n::fill_once(i18n::t(msg::SwitchToTabLabel), {{"label", in.tab_labels[i]}}),
                                  CommandKind::numbered(CommandKind::Data::SwitchToTab, i));
        // Two rows reading alike are told apart by where their tabs are.
        if (std::ranges::count(in.tab_labels, in.tab_labels[i]) > 1 && i < in.tab_places.size() && !in.tab_places[i].empty())
            c.secondary = in.tab_places[i];
        c.group = G::TabsPanes;
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace lorv_app::palette
