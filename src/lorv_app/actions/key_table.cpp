#include "lorv_app/actions/key_table.hpp"

#include <algorithm>
#include <array>

#include "lorv_ui/keystroke.hpp"

namespace lorv_app::actions {

namespace {

using G = CommandGroup;

// clang-format off
const std::vector<KeyTableRow> kTable{
    {"NewTab", "secondary-t", "", G::TabsPanes, 1148},
    {"NewWorkspace", "", "", G::Workspaces, 1185},
    {"NewWindow", "secondary-n", "", G::Application, 1149},
    {"CloseWindow", "", "", G::Application, 1180},
    {"CloseActiveTab", "secondary-w", "", G::TabsPanes, 1179},
    {"RenameTab", "", "", G::TabsPanes, 1152},
    {"NewWorktreeTab", "", "", G::TabsPanes, 1150},
    {"CloseOtherTabs", "", "", G::TabsPanes, 1182},
    {"CloseTabsToTheRight", "", "", G::TabsPanes, 1183},
    {"CopyWorkingDirectory", "", "", G::TabsPanes, 1172},
    {"MarkTabUnread", "", "", G::TabsPanes, 1178},
    {"ForkAgentSession", "", "", G::Agents, 1176},
    {"ForkAgentSessionRight", "", "", G::Agents, 468},
    {"ForkAgentSessionLeft", "", "", G::Agents, 469},
    {"ForkAgentSessionDown", "", "", G::Agents, 470},
    {"ForkAgentSessionUp", "", "", G::Agents, 471},
    {"CopyAgentSessionId", "", "", G::Agents, 1174},
    {"StopWorkspace", "", "", G::Workspaces, 1188},
    {"DeleteWorkspace", "", "", G::Workspaces, 1190},
    {"RenameWorkspace", "", "", G::Workspaces, 1187},
    {"ToggleSwitcher", "", "", G::Workspaces, 1186},
    {"SplitRight", "secondary-d", "", G::TabsPanes, 1153},
    {"SplitDown", "secondary-shift-d", "", G::TabsPanes, 1154},
    {"FocusNextPane", "secondary-]", "", G::TabsPanes, 1158},
    {"FocusPrevPane", "secondary-[", "", G::TabsPanes, 1159},
    {"FocusPaneLeft", "secondary-alt-left", "", G::TabsPanes, 1160},
    {"FocusPaneRight", "secondary-alt-right", "", G::TabsPanes, 1161},
    {"FocusPaneUp", "secondary-alt-up", "", G::TabsPanes, 1162},
    {"FocusPaneDown", "secondary-alt-down", "", G::TabsPanes, 1163},
    {"ResizePaneLeft", "", "", G::TabsPanes, 1164},
    {"ResizePaneRight", "", "", G::TabsPanes, 1165},
    {"ResizePaneUp", "", "", G::TabsPanes, 1166},
    {"ResizePaneDown", "", "", G::TabsPanes, 1167},
    {"SwapPaneNext", "", "", G::TabsPanes, 1168},
    {"SwapPanePrev", "", "", G::TabsPanes, 1169},
    {"NextTab", "", "", G::TabsPanes, 1170},
    {"PrevTab", "ctrl-shift-tab", "", G::TabsPanes, 1171},
    {"ActivateTab1", "secondary-1", "", G::TabsPanes, 465},
    {"ActivateTab2", "secondary-2", "", G::TabsPanes, 465},
    {"ActivateTab3", "secondary-3", "", G::TabsPanes, 465},
    {"ActivateTab4", "secondary-4", "", G::TabsPanes, 465},
    {"ActivateTab5", "secondary-5", "", G::TabsPanes, 465},
    {"ActivateTab6", "secondary-6", "", G::TabsPanes, 465},
    {"ActivateTab7", "secondary-7", "", G::TabsPanes, 465},
    {"ActivateTab8", "secondary-8", "", G::TabsPanes, 465},
    {"ActivateTab9", "secondary-9", "", G::TabsPanes, 465},
    {"SelectWorkspace1", "", "", G::Workspaces, 466},
    {"SelectWorkspace2", "", "", G::Workspaces, 466},
    {"SelectWorkspace3", "", "", G::Workspaces, 466},
    {"SelectWorkspace4", "", "", G::Workspaces, 466},
    {"SelectWorkspace5", "", "", G::Workspaces, 466},
    {"SelectWorkspace6", "", "", G::Workspaces, 466},
    {"SelectWorkspace7", "", "", G::Workspaces, 466},
    {"SelectWorkspace8", "", "", G::Workspaces, 466},
    {"SelectWorkspace9", "", "", G::Workspaces, 466},
    {"IncreaseFontSize", "secondary-=", "", G::View, 973},
    {"DecreaseFontSize", "secondary--", "", G::View, 974},
    {"ResetFontSize", "secondary-0", "", G::View, 1203},
    {"TogglePalette", "secondary-p", "", G::Application, 972},
    {"ReopenClosedTab", "secondary-shift-t", "", G::TabsPanes, 1184},
    {"ToggleMaximizePane", "", "", G::TabsPanes, 1155},
    {"ToggleBroadcastInput", "secondary-alt-i", "", G::TabsPanes, 1156},
    {"ToggleBroadcastPane", "secondary-alt-shift-i", "", G::TabsPanes, 1157},
    {"ToggleFullscreen", "", "", G::View, 1204},
    {"ToggleTabSidebar", "", "", G::View, 979},
    {"ToggleLeftPanel", "secondary-b", "", G::View, 976},
    {"ToggleRightPanel", "", "", G::View, 977},
    {"FindInTerminal", "secondary-f", "Terminal", G::Terminal, 1226},
    {"FindNext", "secondary-g", "Terminal", G::Terminal, 1227},
    {"FindPrevious", "secondary-shift-g", "Terminal", G::Terminal, 1228},
    {"ClearScrollback", "", "Terminal", G::Terminal, 1225},
    {"InsertNewline", "", "Terminal", G::Terminal, 467},
    {"CopyText", "", "Terminal", G::Terminal, 1229},
    {"PasteText", "", "Terminal", G::Terminal, 1231},
    {"AlternatePaste", "", "Terminal && !alt_screen", G::Terminal, 1232},
    {"OpenSettings", "secondary-,", "", G::Application, 1244},
    {"ShowKeyboardShortcuts", "secondary-/", "", G::Application, 1245},
    {"About", "", "", G::Application, 1246},
    {"CheckForUpdates", "", "", G::Application, 1247},
    {"OpenDocumentation", "", "", G::Application, 1248},
    {"OpenCommunityChat", "", "", G::Application, 1249},
    {"ReportIssue", "", "", G::Application, 1250},
    {"HideApp", "secondary-h", "", G::Application, 935},
    {"HideOthers", "secondary-alt-h", "", G::Application, 936},
    {"ShowAll", "", "", G::Application, 937},
    {"MinimizeWindow", "secondary-m", "", G::Application, 1351},
    {"ZoomWindow", "", "", G::Application, 1352},
    {"ScmCommit", "secondary-enter", "ScmCommit", G::Git, 1212},
    {"ScmCommitAmend", "", "ScmCommit", G::Git, 806},
    {"ScmStageAll", "", "", G::Git, 1213},
    {"ScmUnstageAll", "", "", G::Git, 1214},
    {"ScmDiscardAll", "", "", G::Git, 1215},
    {"ScmRefresh", "", "", G::Git, 861},
    {"ScmSync", "", "", G::Git, 1219},
    {"ScmPush", "", "", G::Git, 1221},
    {"ScmPull", "", "", G::Git, 1222},
    {"ScmFetch", "", "", G::Git, 1223},
    {"ScmCheckoutBranch", "", "", G::Git, 1217},
    {"ScmCreateBranch", "", "", G::Git, 1218},
    {"ScmToggleGraph", "", "", G::Git, 1224},
    {"ToggleDiffViewMode", "", "", G::View, 1205},
    {"ToggleSftp", "", "", G::Ssh, 1237},
    {"ShowSshForwards", "", "", G::Ssh, 1238},
    {"ToggleCodePanel", "", "", G::View, 978},
    {"ToggleDocumentFill", "", "", G::View, 1208},
    {"DocumentWidthThird", "", "", G::View, 1209},
    {"DocumentWidthHalf", "", "", G::View, 1210},
    {"DocumentWidthTwoThirds", "", "", G::View, 1211},
    {"ShowRightPanelInfo", "", "", G::View, 1199},
    {"ShowRightPanelChanges", "", "", G::View, 1200},
    {"ShowRightPanelFiles", "", "", G::View, 1201},
    {"EditorSave", "", "", G::Terminal, 73},
    {"OpenSshProfiles", "", "", G::Ssh, 1235},
    {"RestartSshSession", "secondary-shift-r", "", G::Ssh, 1236},
    {"Quit", "secondary-q", "", G::Application, 1253},
};
// clang-format on

// The pane's own actions, registered under its namespace.
constexpr std::array<std::string_view, 8> kPaneActions{"FindInTerminal", "FindNext",   "FindPrevious", "ClearScrollback",
                                                       "InsertNewline",  "CopyText",   "PasteText",    "AlternatePaste"};

// No Linux counterpart: hiding the other programs, showing them again,
// the window zoom of another desktop.
constexpr std::array<std::string_view, 3> kUnboundHere{"HideOthers", "ShowAll", "ZoomWindow"};

constexpr std::array<lorv_app::i18n::L10nKey, kCommandGroupCount> kGroupTitles{1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147};

}  // namespace

lorv_app::i18n::L10nKey group_title(CommandGroup group) { return kGroupTitles[static_cast<std::size_t>(group)]; }

const std::vector<KeyTableRow>& key_table() { return kTable; }

const KeyTableRow* find_row(std::string_view name) {
    for (const auto& row : kTable)
        if (row.name == name) return &row;
    return nullptr;
}

std::vector<std::pair<std::string, std::string>> default_bindings() {
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<lorv::ui::Keystroke> taken;
    out.reserve(kTable.size());
    for (const auto& row : kTable) {
        std::string keys(row.keys);
        if (std::ranges::find(kUnboundHere, row.name) != kUnboundHere.end()) keys.clear();
        if (auto stroke = keys.empty() ? std::nullopt : lorv::ui::Keystroke::parse(keys)) {
            const bool shared = std::ranges::any_of(taken, [&](const auto& t) { return t.matches(*stroke); });
            if (shared) keys.clear();
            else taken.push_back(*stroke);
        }
        out.emplace_back(std::string(row.name), std::move(keys));
    }
    return out;
}

std::optional<std::string> action_context(std::string_view name) {
    const KeyTableRow* row = find_row(name);
    if (!row || row->context.empty()) return std::nullopt;
    return std::string(row->context);
}

std::optional<std::string> registered_action(std::string_view name) {
    if (!find_row(name)) return std::nullopt;
    const bool pane = std::ranges::find(kPaneActions, name) != kPaneActions.end();
    return std::string(pane ? "terminal::" : "lorv::") + std::string(name);
}

}  // namespace lorv_app::actions
