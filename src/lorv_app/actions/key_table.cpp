/*
 * Holds the fixed table of bindable actions and answers questions about it by bare action name.
 * The table's order matters twice: listings follow it, and default_bindings walks it from the top,
 * so an earlier row wins a chord that a later one also asks for. Two short name lists refine the
 * table: one picks the actions registered under the pane's prefix, the other those that get no
 * default keys on this desktop. Nothing here changes after start-up, so references and pointers
 * into the table stay good while the program runs.
 */
#include "lorv_app/actions/key_table.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

#include <algorithm>
#include <array>

#include "lorv_ui/keystroke.hpp"

namespace lorv_app::actions {

namespace msg = lorv_app::i18n::msg;

namespace {

using G = CommandGroup;

// clang-format off
const std::vector<KeyTableRow> kTable{
    {"NewTab", "secondary-t", "", G::TabsPanes, msg::PaletteNewTab},
    {"NewWorkspace", "secondary-alt-n", "", G::Workspaces, msg::NewWorkspace},
    {"NewWindow", "secondary-n", "", G::Application, msg::NewWindow},
    {"CloseWindow", "", "", G::Application, msg::CloseWindow},
    {"CloseActiveTab", "secondary-w", "", G::TabsPanes, msg::PaletteCloseActiveTab},
    {"RenameTab", "", "", G::TabsPanes, msg::PaletteRenameTab},
    {"NewWorktreeTab", "", "", G::TabsPanes, msg::NewWorktreeTab},
    {"CloseOtherTabs", "", "", G::TabsPanes, msg::PaletteCloseOtherTabs},
    {"CloseTabsToTheRight", "", "", G::TabsPanes, msg::PaletteCloseTabsToTheRight},
    {"CopyWorkingDirectory", "", "", G::TabsPanes, msg::PaletteCopyWorkingDirectory},
    {"MarkTabUnread", "", "", G::TabsPanes, msg::MarkTabUnread},
    {"ForkAgentSession", "", "", G::Agents, msg::PaletteForkAgentSession},
    {"ForkAgentSessionRight", "", "", G::Agents, msg::ForkAgentSessionRight},
    {"ForkAgentSessionLeft", "", "", G::Agents, msg::ForkAgentSessionLeft},
    {"ForkAgentSessionDown", "", "", G::Agents, msg::ForkAgentSessionDown},
    {"ForkAgentSessionUp", "", "", G::Agents, msg::ForkAgentSessionUp},
    {"CopyAgentSessionId", "", "", G::Agents, msg::PaletteCopyAgentSessionId},
    {"StopWorkspace", "", "", G::Workspaces, msg::PaletteStopWorkspace},
    {"InstallRemoteServer", "", "", G::Workspaces, msg::PaletteInstallServer},
    {"UpdateRemoteServer", "", "", G::Workspaces, msg::PaletteUpdateServer},
    {"OpenMachineSshTab", "", "", G::Workspaces, msg::PaletteOpenSshTab},
    {"SaveMachinePassword", "", "", G::Workspaces, msg::PaletteSavePassword},
    {"RenameMachine", "", "", G::Workspaces, msg::RenameMachine},
    {"DeleteWorkspace", "", "", G::Workspaces, msg::PaletteDeleteWorkspace},
    {"RenameWorkspace", "", "", G::Workspaces, msg::RenameWorkspace},
    {"ToggleSwitcher", "secondary-s", "", G::Workspaces, msg::ToggleSwitcher},
    {"SplitRight", "secondary-d", "", G::TabsPanes, msg::PaletteSplitRight},
    {"SplitDown", "secondary-shift-d", "", G::TabsPanes, msg::PaletteSplitDown},
    {"FocusNextPane", "secondary-]", "", G::TabsPanes, msg::PaletteFocusNextPane},
    {"FocusPrevPane", "secondary-[", "", G::TabsPanes, msg::PaletteFocusPrevPane},
    {"FocusPaneLeft", "secondary-alt-left", "", G::TabsPanes, msg::FocusPaneLeft},
    {"FocusPaneRight", "secondary-alt-right", "", G::TabsPanes, msg::FocusPaneRight},
    {"FocusPaneUp", "secondary-alt-up", "", G::TabsPanes, msg::FocusPaneUp},
    {"FocusPaneDown", "secondary-alt-down", "", G::TabsPanes, msg::FocusPaneDown},
    {"ResizePaneLeft", "", "", G::TabsPanes, msg::ResizePaneLeft},
    {"ResizePaneRight", "", "", G::TabsPanes, msg::ResizePaneRight},
    {"ResizePaneUp", "", "", G::TabsPanes, msg::ResizePaneUp},
    {"ResizePaneDown", "", "", G::TabsPanes, msg::ResizePaneDown},
    {"SwapPaneNext", "", "", G::TabsPanes, msg::SwapPaneNext},
    {"SwapPanePrev", "", "", G::TabsPanes, msg::SwapPanePrev},
    {"NextTab", "ctrl-tab", "", G::TabsPanes, msg::NextTab, "ctrl-pagedown"},
    {"PrevTab", "ctrl-shift-tab", "", G::TabsPanes, msg::PrevTab, "ctrl-pageup"},
    {"MoveTabLeft", "ctrl-shift-pageup", "", G::TabsPanes, msg::MoveTabLeft},
    {"MoveTabRight", "ctrl-shift-pagedown", "", G::TabsPanes, msg::MoveTabRight},
    {"ActivateTab1", "secondary-1", "", G::TabsPanes, msg::GoToTabN},
    {"ActivateTab2", "secondary-2", "", G::TabsPanes, msg::GoToTabN},
    {"ActivateTab3", "secondary-3", "", G::TabsPanes, msg::GoToTabN},
    {"ActivateTab4", "secondary-4", "", G::TabsPanes, msg::GoToTabN},
    {"ActivateTab5", "secondary-5", "", G::TabsPanes, msg::GoToTabN},
    {"ActivateTab6", "secondary-6", "", G::TabsPanes, msg::GoToTabN},
    {"ActivateTab7", "secondary-7", "", G::TabsPanes, msg::GoToTabN},
    {"ActivateTab8", "secondary-8", "", G::TabsPanes, msg::GoToTabN},
    {"ActivateTab9", "secondary-9", "", G::TabsPanes, msg::GoToTabN},
    {"SelectWorkspace1", "", "", G::Workspaces, msg::GoToWorkspaceN},
    {"SelectWorkspace2", "", "", G::Workspaces, msg::GoToWorkspaceN},
    {"SelectWorkspace3", "", "", G::Workspaces, msg::GoToWorkspaceN},
    {"SelectWorkspace4", "", "", G::Workspaces, msg::GoToWorkspaceN},
    {"SelectWorkspace5", "", "", G::Workspaces, msg::GoToWorkspaceN},
    {"SelectWorkspace6", "", "", G::Workspaces, msg::GoToWorkspaceN},
    {"SelectWorkspace7", "", "", G::Workspaces, msg::GoToWorkspaceN},
    {"SelectWorkspace8", "", "", G::Workspaces, msg::GoToWorkspaceN},
    {"SelectWorkspace9", "", "", G::Workspaces, msg::GoToWorkspaceN},
    {"IncreaseFontSize", "secondary-=", "", G::View, msg::IncreaseFontSize},
    {"DecreaseFontSize", "secondary--", "", G::View, msg::DecreaseFontSize},
    {"ResetFontSize", "secondary-0", "", G::View, msg::PaletteResetFontSize},
    {"TogglePalette", "secondary-p", "", G::Application, msg::TogglePalette},
    {"ReopenClosedTab", "secondary-shift-t", "", G::TabsPanes, msg::PaletteReopenClosedTab},
    {"ToggleMaximizePane", "secondary-alt-z", "", G::TabsPanes, msg::PaletteToggleMaximizePane},
    {"ToggleBroadcastInput", "secondary-alt-i", "", G::TabsPanes, msg::PaletteToggleBroadcastInput},
    {"ToggleBroadcastPane", "secondary-alt-shift-i", "", G::TabsPanes, msg::ToggleBroadcastPane},
    {"ToggleFullscreen", "", "", G::View, msg::ToggleFullscreen},
    {"ToggleTabSidebar", "", "", G::View, msg::ToggleTabSidebar},
    {"ToggleLeftPanel", "secondary-b", "", G::View, msg::ToggleLeftPanel},
    {"SearchTabs", "secondary-alt-f", "", G::View, msg::SearchTabs},
    {"ToggleRightPanel", "secondary-alt-b", "", G::View, msg::ToggleRightPanel},
    {"FindInTerminal", "secondary-f", "Terminal", G::Terminal, msg::PaletteFindInTerminal},
    {"FindNext", "secondary-g", "Terminal", G::Terminal, msg::PaletteFindNext},
    {"FindPrevious", "secondary-shift-g", "Terminal", G::Terminal, msg::PaletteFindPrevious},
    {"ClearScrollback", "", "Terminal", G::Terminal, msg::PaletteClearScrollback},
    {"InsertNewline", "", "Terminal", G::Terminal, msg::InsertNewline},
    {"CopyText", "secondary-c", "Terminal", G::Terminal, msg::PaletteCopyText},
    {"PasteText", "secondary-v", "Terminal", G::Terminal, msg::PalettePasteText},
    {"SelectAll", "secondary-a", "Terminal", G::Terminal, msg::PaletteSelectAll},
    {"AlternatePaste", "", "Terminal && !alt_screen", G::Terminal, msg::AlternatePaste},
    {"OpenSettings", "secondary-,", "", G::Application, msg::PaletteOpenSettings},
    {"ShowKeyboardShortcuts", "secondary-/", "", G::Application, msg::PaletteShowKeyboardShortcuts},
    {"About", "", "", G::Application, msg::PaletteAbout},
    {"CheckForUpdates", "", "", G::Application, msg::PaletteCheckForUpdates},
    {"OpenDocumentation", "", "", G::Application, msg::PaletteOpenDocumentation},
    {"OpenCommunityChat", "", "", G::Application, msg::PaletteOpenCommunityChat},
    {"ReportIssue", "", "", G::Application, msg::PaletteReportIssue},
    {"HideApp", "secondary-h", "", G::Application, msg::HideApp},
    {"HideOthers", "secondary-alt-h", "", G::Application, msg::HideOthers},
    {"ShowAll", "", "", G::Application, msg::ShowAll},
    {"MinimizeWindow", "secondary-m", "", G::Application, msg::MinimizeWindow},
    {"ZoomWindow", "", "", G::Application, msg::ZoomWindow},
    {"ScmCommit", "secondary-enter", "ScmCommit", G::Git, msg::PaletteScmCommit},
    {"ScmCommitAmend", "", "ScmCommit", G::Git, msg::ScmAmendLastCommit},
    {"ScmStageAll", "", "", G::Git, msg::ScmStageAll},
    {"ScmUnstageAll", "", "", G::Git, msg::ScmUnstageAll},
    {"ScmDiscardAll", "", "", G::Git, msg::ScmDiscardAll},
    {"ScmRefresh", "", "", G::Git, msg::ScmRefresh},
    {"ScmSync", "", "", G::Git, msg::ScmSync},
    {"ScmPush", "", "", G::Git, msg::ScmPush},
    {"ScmPull", "", "", G::Git, msg::ScmPull},
    {"ScmFetch", "", "", G::Git, msg::ScmFetch},
    {"ScmCheckoutBranch", "", "", G::Git, msg::ScmCheckoutBranch},
    {"ScmCreateBranch", "", "", G::Git, msg::ScmCreateBranch},
    {"ScmToggleGraph", "", "", G::Git, msg::ScmToggleGraph},
    {"ToggleDiffViewMode", "", "", G::View, msg::ToggleDiffViewMode},
    {"ToggleDiffWrap", "", "", G::View, msg::ToggleDiffWrap},
    {"ShowAllDiffLines", "", "", G::View, msg::ShowAllDiffLines},
    {"ToggleSftp", "", "", G::Ssh, msg::ToggleSftp},
    {"ShowSshForwards", "", "", G::Ssh, msg::ShowSshForwards},
    {"ToggleCodePanel", "", "", G::View, msg::ToggleCodePanel},
    {"ToggleDocumentFill", "", "", G::View, msg::ToggleDocumentFill},
    {"DocumentWidthThird", "", "", G::View, msg::DocumentWidthThird},
    {"DocumentWidthHalf", "", "", G::View, msg::DocumentWidthHalf},
    {"DocumentWidthTwoThirds", "", "", G::View, msg::DocumentWidthTwoThirds},
    {"ShowRightPanelInfo", "secondary-i", "", G::View, msg::ShowRightPanelInfo},
    {"ShowRightPanelChanges", "secondary-k", "", G::View, msg::ShowRightPanelChanges},
    {"ShowRightPanelFiles", "secondary-l", "", G::View, msg::ShowRightPanelFiles},
    // F6 itself belongs to the programs in the panes (mc, htop).
    {"FocusNextRegion", "ctrl-f6", "", G::View, msg::FocusNextRegion},
    {"FocusPrevRegion", "ctrl-shift-f6", "", G::View, msg::FocusPrevRegion},
    // F10 is the programs' (htop, mc); the dots stand for the tile's "…".
    {"ShowMoreMenu", "secondary-.", "", G::Application, msg::ShowMoreMenu},
    {"EditorSave", "", "", G::Terminal, msg::EditorSave},
    {"OpenSshProfiles", "", "", G::Ssh, msg::OpenSshProfiles},
    {"RestartSshSession", "secondary-shift-r", "", G::Ssh, msg::RestartSshSession},
    {"Quit", "secondary-q", "", G::Application, msg::QuitLorv},
};
// clang-format on

// The pane's own actions, registered under its namespace.
constexpr std::array<std::string_view, 9> kPaneActions{"FindInTerminal", "FindNext", "FindPrevious", "ClearScrollback", "InsertNewline",
                                                       "CopyText", "PasteText", "AlternatePaste", "SelectAll"};

// No Linux counterpart: hiding the other programs, showing them again,
// the window zoom of another desktop.
constexpr std::array<std::string_view, 3> kUnboundHere{"HideOthers", "ShowAll", "ZoomWindow"};

// Indexed by the numeric value of CommandGroup, so the entries must stand in the enum's order: Git
// is 3 and finds msg::Git in the fourth place. A swapped pair would still compile and put the
// wrong title over a section, so change the enum, the count and this list together.
constexpr std::array<lorv_app::i18n::L10nKey, kCommandGroupCount> kGroupTitles{msg::TabsPanes, msg::Workspaces, msg::View, msg::Git, msg::Terminal, msg::SSH, msg::Agents, msg::Application};

}  // namespace

// There is no range check: the group must be one of the enumerators, 0 to 7. The cast is needed
// because a scoped enum does not convert to an index by itself.
lorv_app::i18n::L10nKey group_title(CommandGroup group) { return kGroupTitles[static_cast<std::size_t>(group)]; }

// Hands out the table itself, not a copy. Moving a row changes more than the listing: it can also
// change which action keeps a contested default chord.
const std::vector<KeyTableRow>& key_table() { return kTable; }

// The match is exact and on the bare name, so "NewTab" is found while "lorv::NewTab" and "newtab"
// are not. The pointer leads into the constant table; the caller does not own it, and it must be
// checked for null before use.
const KeyTableRow* find_row(std::string_view name) {
    for (const auto& row : kTable)
        if (row.name == name) return &row;
    return nullptr;
}

// Two passes are nested here: rows in table order, and within a row the main stroke before the
// second one. Clashes are judged across the whole table without looking at the key context, so a
// chord taken by a row that acts only in "Terminal" is also gone for later rows that act anywhere.
std::vector<std::pair<std::string, std::vector<std::string>>> default_bindings() {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    // Holds the parsed strokes granted so far, by all rows together. Parsed forms are compared
    // because two different spellings can mean the same chord.
    std::vector<lorv::ui::Keystroke> taken;
    out.reserve(kTable.size());
    for (const auto& row : kTable) {
        std::vector<std::string> keys;
        // Each stroke is judged on its own, so losing one does not cost the row the other.
        // NextTab, with both free, gets "ctrl-tab" and then "ctrl-pagedown".
        for (std::string_view written : {row.keys, row.also}) {
            // An action not offered here is skipped before its stroke is claimed. HideOthers is
            // written with "secondary-alt-h" but never enters taken, so that chord stays free for
            // a later row.
            if (written.empty() || !offered_here(row.name)) continue;
            auto stroke = lorv::ui::Keystroke::parse(written);
            // A stroke that does not parse is dropped without a message, just like one already
            // taken. With secondary read as the header describes for Linux, "secondary-alt-i" and
            // "secondary-alt-shift-i" both come out as Ctrl+Alt+Shift+I: ToggleBroadcastInput
            // stands first and keeps it, and ToggleBroadcastPane is left without a default.
            if (!stroke || std::ranges::any_of(taken, [&](const auto& t) { return t.matches(*stroke); })) continue;
            // Must come after the check above, or every stroke would clash with itself.
            taken.push_back(*stroke);
            // The text is passed on as written in the table, so readers of the result still see
            // "secondary-t" and have to parse it themselves.
            keys.emplace_back(written);
        }
        // Added even when keys is empty. The result thus has one entry per row, in the same order
        // as the table, and a caller can tell an action without a default from an unknown one.
        out.emplace_back(std::string(row.name), std::move(keys));
    }
    return out;
}

// Tests only against the short list of exceptions, not the table, so a name that does not exist
// also yields true. Use find_row to learn whether an action is known.
bool offered_here(std::string_view name) { return std::ranges::find(kUnboundHere, name) == kUnboundHere.end(); }

// Gives "Terminal && !alt_screen" for AlternatePaste and nothing for NewTab, whose context is
// empty.
std::optional<std::string> action_context(std::string_view name) {
    const KeyTableRow* row = find_row(name);
    // An unknown name and a binding that acts anywhere give the same empty answer; a caller that
    // must tell them apart has to ask find_row.
    if (!row || row->context.empty()) return std::nullopt;
    return std::string(row->context);
}

// Builds the full name from the bare one. The prefix depends on kPaneActions alone, not on the
// row's group or context: EditorSave is listed under the Terminal group yet becomes
// "lorv::EditorSave". A new pane action therefore needs an entry in that list as well as a row in
// the table.
std::optional<std::string> registered_action(std::string_view name) {
    // Checked first, so that an unknown name is not given the "lorv::" prefix as if it existed.
    // Being an application action is not enough: CopyTab is one but has no row, so it yields
    // nothing.
    if (!find_row(name)) return std::nullopt;
    const bool pane = std::ranges::find(kPaneActions, name) != kPaneActions.end();
    return std::string(pane ? "terminal::" : "lorv::") + std::string(name);
}

}  // namespace lorv_app::actions
