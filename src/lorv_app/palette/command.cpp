/*
 * Keeps the table that ties each palette command's id to the action or fixed key stroke shown
 * beside it, and builds the commands and kinds that palette rows carry. The kinds come in two
 * forms: those named by an id from the table, and those that carry data and have no id. Whatever
 * works by id, namely the id keyword, the key lookup here and the use counts in the search, passes
 * over the second form. The table is constant, so views into it stay valid for the whole run.
 */
#include "lorv_app/palette/command.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

#include <algorithm>
#include <array>

#include "lorv_core/base/text.hpp"

namespace lorv_app::palette {

namespace msg = lorv_app::i18n::msg;

namespace {

namespace i18n = lorv_app::i18n;

// One id of the vocabulary and where its key hint comes from. A row fills action or fixed, or
// leaves both empty when it has no key to show, as "change-theme" does; "cut" is the one row with
// a fixed stroke.
struct KindRow {
    // Must be unique, as lookups stop at the first match. Use counts are looked up by this text,
    // so a renamed id no longer finds its old count.
    std::string_view id;
    std::string_view action;  // empty: none
    std::string_view fixed;   // a fixed key stroke instead
};

// clang-format off
constexpr std::array kKinds{
    KindRow{"new-tab", "NewTab", ""}, KindRow{"new-workspace", "NewWorkspace", ""}, KindRow{"switch-workspace", "ToggleSwitcher", ""},
    KindRow{"rename-workspace", "RenameWorkspace", ""}, KindRow{"stop-workspace", "StopWorkspace", ""},
    KindRow{"delete-workspace", "DeleteWorkspace", ""}, KindRow{"new-window", "NewWindow", ""},
    KindRow{"close-window", "CloseWindow", ""}, KindRow{"split-right", "SplitRight", ""},
    KindRow{"split-down", "SplitDown", ""}, KindRow{"close-pane", "CloseActiveTab", ""},
    KindRow{"rename-tab", "RenameTab", ""}, KindRow{"new-worktree-tab", "NewWorktreeTab", ""},
    KindRow{"close-other-tabs", "CloseOtherTabs", ""}, KindRow{"close-tabs-right", "CloseTabsToTheRight", ""},
    KindRow{"copy-cwd", "CopyWorkingDirectory", ""}, KindRow{"copy-tab", "CopyTab", ""},
    KindRow{"mark-tab-unread", "MarkTabUnread", ""}, KindRow{"fork-agent-session", "ForkAgentSession", ""},
    KindRow{"copy-agent-session-id", "CopyAgentSessionId", ""}, KindRow{"reset-font-size", "ResetFontSize", ""},
    KindRow{"next-pane", "FocusNextPane", ""}, KindRow{"prev-pane", "FocusPrevPane", ""},
    KindRow{"focus-pane-left", "FocusPaneLeft", ""}, KindRow{"focus-pane-right", "FocusPaneRight", ""},
    KindRow{"focus-pane-up", "FocusPaneUp", ""}, KindRow{"focus-pane-down", "FocusPaneDown", ""},
    KindRow{"resize-pane-left", "ResizePaneLeft", ""}, KindRow{"resize-pane-right", "ResizePaneRight", ""},
    KindRow{"resize-pane-up", "ResizePaneUp", ""}, KindRow{"resize-pane-down", "ResizePaneDown", ""},
    KindRow{"swap-pane-next", "SwapPaneNext", ""}, KindRow{"swap-pane-prev", "SwapPanePrev", ""},
    KindRow{"next-tab", "NextTab", ""}, KindRow{"prev-tab", "PrevTab", ""},
    KindRow{"move-tab-left", "MoveTabLeft", ""}, KindRow{"move-tab-right", "MoveTabRight", ""},
    KindRow{"workspace-1", "SelectWorkspace1", ""}, KindRow{"workspace-2", "SelectWorkspace2", ""},
    KindRow{"workspace-3", "SelectWorkspace3", ""}, KindRow{"workspace-4", "SelectWorkspace4", ""},
    KindRow{"workspace-5", "SelectWorkspace5", ""}, KindRow{"workspace-6", "SelectWorkspace6", ""},
    KindRow{"workspace-7", "SelectWorkspace7", ""}, KindRow{"workspace-8", "SelectWorkspace8", ""},
    KindRow{"workspace-9", "SelectWorkspace9", ""},
    KindRow{"zoom-pane", "ToggleMaximizePane", ""}, KindRow{"broadcast-input", "ToggleBroadcastInput", ""},
    KindRow{"broadcast-pane", "ToggleBroadcastPane", ""}, KindRow{"full-screen", "ToggleFullscreen", ""},
    KindRow{"tab-bar-position", "ToggleTabSidebar", ""}, KindRow{"left-sidebar", "ToggleLeftPanel", ""},
    KindRow{"search-tabs", "SearchTabs", ""},
    KindRow{"right-panel", "ToggleRightPanel", ""}, KindRow{"right-panel-info", "ShowRightPanelInfo", ""},
    KindRow{"right-panel-changes", "ShowRightPanelChanges", ""}, KindRow{"right-panel-files", "ShowRightPanelFiles", ""},
    KindRow{"next-region", "FocusNextRegion", ""}, KindRow{"prev-region", "FocusPrevRegion", ""},
    KindRow{"more-menu", "ShowMoreMenu", ""},
    KindRow{"clear-scrollback", "ClearScrollback", ""}, KindRow{"find", "FindInTerminal", ""},
    KindRow{"find-next", "FindNext", ""}, KindRow{"find-previous", "FindPrevious", ""},
    KindRow{"copy", "CopyText", ""}, KindRow{"cut", "", "secondary-x"}, KindRow{"paste", "PasteText", ""},
    KindRow{"select-all", "SelectAll", ""}, KindRow{"reopen-closed-tab", "ReopenClosedTab", ""},
    KindRow{"settings", "OpenSettings", ""}, KindRow{"keyboard-shortcuts", "ShowKeyboardShortcuts", ""},
    KindRow{"about", "About", ""}, KindRow{"check-for-updates", "CheckForUpdates", ""},
    KindRow{"documentation", "OpenDocumentation", ""}, KindRow{"community", "OpenCommunityChat", ""},
    KindRow{"report-issue", "ReportIssue", ""}, KindRow{"quit", "Quit", ""},
    KindRow{"restart-daemon", "RestartDaemon", ""}, KindRow{"install-remote-server", "InstallRemoteServer", ""}, KindRow{"update-remote-server", "UpdateRemoteServer", ""},
    KindRow{"machine-ssh-tab", "OpenMachineSshTab", ""}, KindRow{"machine-save-password", "SaveMachinePassword", ""},
    KindRow{"rename-machine", "RenameMachine", ""}, KindRow{"ssh-remote-files", "ToggleSftp", ""},
    KindRow{"ssh-port-forwarding", "ShowSshForwards", ""}, KindRow{"code-panel", "ToggleCodePanel", ""},
    KindRow{"document-fill", "ToggleDocumentFill", ""}, KindRow{"document-width-third", "DocumentWidthThird", ""},
    KindRow{"document-width-half", "DocumentWidthHalf", ""},
    KindRow{"document-width-two-thirds", "DocumentWidthTwoThirds", ""},
    KindRow{"ssh-reconnect", "RestartSshSession", ""}, KindRow{"git-commit", "ScmCommit", ""},
    KindRow{"git-stage-all", "ScmStageAll", ""}, KindRow{"git-unstage-all", "ScmUnstageAll", ""},
    KindRow{"git-discard-all", "ScmDiscardAll", ""}, KindRow{"git-push", "ScmPush", ""},
    KindRow{"git-pull", "ScmPull", ""}, KindRow{"git-fetch", "ScmFetch", ""}, KindRow{"git-sync", "ScmSync", ""},
    KindRow{"git-create-branch", "ScmCreateBranch", ""}, KindRow{"git-checkout", "ScmCheckoutBranch", ""},
    KindRow{"diff-view-mode", "ToggleDiffViewMode", ""}, KindRow{"diff-wrap", "ToggleDiffWrap", ""},
    KindRow{"diff-show-all", "ShowAllDiffLines", ""},
    KindRow{"agent-send-selection", "", ""},
    KindRow{"agent-send-diff", "", ""}, KindRow{"change-theme", "", ""}, KindRow{"ssh-add-connection", "", ""},
    KindRow{"ssh-manage-profiles", "OpenSshProfiles", ""},
};
// clang-format on

const KindRow* row_of(std::string_view id) {
    // An exact, case-sensitive match by a walk through the whole table.
    auto it = std::ranges::find(kKinds, id, &KindRow::id);
    // The pointer leads into the constant table, so callers may keep it and the views it holds.
    return it == kKinds.end() ? nullptr : &*it;
}

// The message in one given language, whatever the interface is set to; none when that language has
// no text for it. The index must be a valid one in SUPPORTED_LANGUAGES, since it is used
// unchecked.
std::optional<std::string_view> other_language(std::size_t language, i18n::L10nKey message) {
    const auto& info = i18n::SUPPORTED_LANGUAGES[language];
    return info.text(message);
}

}  // namespace

// The way to get a kind that has an id: an unknown text gives none rather than a kind whose id the
// table lacks.
std::optional<CommandKind> CommandKind::of(std::string_view id) {
    const KindRow* row = row_of(id);
    if (!row) return std::nullopt;
    CommandKind k;
    // Takes the table's view, not the caller's: the argument may be a temporary, such as the
    // "workspace-3" text that root_commands puts together, and would dangle once that is gone.
    k.simple_id = row->id;
    return k;
}

// For the kinds whose payload is text. simple_id stays empty here and in the two builders below,
// so these kinds have no id.
CommandKind CommandKind::typed(Data data, std::string text) {
    CommandKind k;
    k.data = data;
    k.text = std::move(text);
    return k;
}

// For the kinds that point into a list by position. The index holds only as long as that list
// keeps its order.
CommandKind CommandKind::numbered(Data data, std::uint64_t index) {
    CommandKind k;
    k.data = data;
    k.index = index;
    return k;
}

// For the kinds that name a saved profile. They hold its id rather than its position, so a
// reordered profile list does not change what they mean.
CommandKind CommandKind::for_profile(Data data, const lorv_core::base::Uuid& id) {
    CommandKind k;
    k.data = data;
    k.profile = id;
    return k;
}

// None for a kind that carries data, and also for a default-built one, whose data is None but
// whose simple_id is empty.
std::optional<std::string_view> CommandKind::id() const {
    if (data != Data::None || simple_id.empty()) return std::nullopt;
    return simple_id;
}

// Both fields come back empty in two cases: the kind has no id, or its row names no key. Callers
// cannot tell these apart.
KindKeys keys_of(const CommandKind& kind) {
    auto id = kind.id();
    const KindRow* row = id ? row_of(*id) : nullptr;
    if (!row) return {};
    return KindKeys{row->action, row->fixed};
}

std::vector<std::string_view> all_ids() {
    std::vector<std::string_view> out;
    for (const auto& r : kKinds) out.push_back(r.id);
    return out;
}

// Leaves the group at Application and destructive at false; a caller that wants something else
// sets it afterwards.
Command Command::make(std::string label, CommandKind kind) {
    Command c;
    c.label = std::move(label);
    // Read before the kind is moved away on the next line. A kind that carries data adds no
    // keyword.
    if (auto id = kind.id()) c.keywords.emplace_back(*id);
    c.kind = std::move(kind);
    return c;
}

// Builds on make, so the id stays the first keyword and the translations follow it.
Command Command::localized(i18n::L10nKey message, CommandKind kind) {
    Command c = make(std::string(i18n::t(message)), std::move(kind));
    const std::string english(i18n::translate_en(message));
    auto add = [&](const std::string& text) {
        // Skips a text the row already has, since the search scores every keyword. With the
        // interface in English, for instance, the English text equals the label and is not added
        // again.
        if (text == c.label || std::ranges::find(c.keywords, text) != c.keywords.end()) return;
        c.keywords.push_back(text);
    };
    add(english);
    // English is already added above, so these two indices cover the other languages. A missing
    // translation falls back to the English text, which add then drops as a duplicate.
    for (std::size_t language : {std::size_t(1), std::size_t(2)})
        add(std::string(other_language(language, message).value_or(english)));
    return c;
}

// The single row the palette shows in its ssh mode, rebuilt from the query at each search.
Command Command::ssh_connect(std::string_view input) {
    const std::string trimmed(lorv_core::base::text::trim(input));
    Command c;
    // The label shows the trimmed text, so an input of spaces alone counts as nothing typed.
    c.label = trimmed.empty() ? std::string(i18n::t(msg::SSHAddConnection)) : i18n::fill_once(i18n::t(msg::SSHConnectInput), {{"input", trimmed}});
    // The input goes in untrimmed: for "  me@box " the label shows "me@box" while the kind keeps
    // the spaces.
    c.kind = CommandKind::typed(CommandKind::Data::ConnectTyped, std::string(input));
    return c;
}

}  // namespace lorv_app::palette
