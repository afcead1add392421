#pragma once
// The application's named actions: commands without data that key chords,
// the menu bar and context menus send ("lorv::NewTab"). Each kind is its own
// type, registered by name with the framework before main runs (all of them
// at once, from actions.cpp: a unit including this header instantiates no
// registration of its own); an action equals only an action of its own kind. Key bindings name a kind by its
// short name ("NewTab").

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <typeindex>

#include "lorv_core/base/json_describe.hpp"
#include "lorv_ui/action.hpp"

// Every application kind, by area: tabs, panes, links under the pointer,
// workspaces and the switcher, panels, source control and diff, document
// column and editor, coding agents, font size, window, application.
// clang-format off
#define LORV_APP_ACTIONS(X)                                                                                         \
    X(NewTab) X(CloseActiveTab) X(CloseOtherTabs) X(CloseTabsToTheRight) X(ReopenClosedTab) X(NextTab) X(PrevTab)   \
    X(MoveTabLeft) X(MoveTabRight)                                                                                  \
    X(ActivateTab1) X(ActivateTab2) X(ActivateTab3) X(ActivateTab4) X(ActivateTab5) X(ActivateTab6)                 \
    X(ActivateTab7) X(ActivateTab8) X(ActivateTab9) X(RenameTab) X(CopyTab) X(RestartSshSession) X(NewWorktreeTab)  \
    X(CopyWorkingDirectory) X(MarkTabUnread) X(ToggleTabSidebar) X(SearchTabs)                                      \
    X(SplitRight) X(SplitDown) X(FocusNextPane) X(FocusPrevPane) X(FocusPaneLeft) X(FocusPaneRight) X(FocusPaneUp)  \
    X(FocusPaneDown) X(ResizePaneLeft) X(ResizePaneRight) X(ResizePaneUp) X(ResizePaneDown) X(SwapPaneNext)         \
    X(SwapPanePrev) X(ToggleMaximizePane) X(ToggleBroadcastInput) X(ToggleBroadcastPane) X(SendTab) X(SendBackTab)  \
    X(OpenLinkUnderPointer) X(RevealLinkUnderPointer) X(CopyLinkPathUnderPointer)                                   \
    X(ToggleSwitcher) X(SwitcherAcross) X(SwitcherAcrossBack) X(NewWorkspace) X(RenameWorkspace) X(StopWorkspace)   \
    X(InstallRemoteServer) X(UpdateRemoteServer) X(OpenMachineSshTab) X(SaveMachinePassword) X(RenameMachine)     \
    X(DeleteWorkspace) X(SelectWorkspace1) X(SelectWorkspace2) X(SelectWorkspace3) X(SelectWorkspace4)              \
    X(SelectWorkspace5) X(SelectWorkspace6) X(SelectWorkspace7) X(SelectWorkspace8) X(SelectWorkspace9)             \
    X(ToggleLeftPanel) X(ToggleRightPanel) X(ShowRightPanelInfo) X(ShowRightPanelChanges) X(ShowRightPanelFiles)    \
    X(ToggleSftp) X(ShowSshForwards) X(ToggleCodePanel) X(FocusNextRegion) X(FocusPrevRegion) X(ShowMoreMenu)      \
    X(ScmStageAll) X(ScmUnstageAll) X(ScmDiscardAll) X(ScmRefresh) X(ScmCommit) X(ScmCommitAmend) X(ScmSync)        \
    X(ScmPush) X(ScmPull) X(ScmFetch) X(ScmCheckoutBranch) X(ScmCreateBranch) X(ScmToggleGraph)                     \
    X(ToggleDiffViewMode) X(ToggleDiffWrap) X(ShowAllDiffLines)                                                                         \
    X(ToggleDocumentFill) X(DocumentWidthThird) X(DocumentWidthHalf) X(DocumentWidthTwoThirds) X(EditorSave)        \
    X(ForkAgentSession) X(ForkAgentSessionRight) X(ForkAgentSessionLeft) X(ForkAgentSessionDown)                    \
    X(ForkAgentSessionUp) X(CopyAgentSessionId)                                                                     \
    X(IncreaseFontSize) X(DecreaseFontSize) X(ResetFontSize)                                                        \
    X(NewWindow) X(CloseWindow) X(MinimizeWindow) X(ZoomWindow) X(ToggleFullscreen)                                 \
    X(TogglePalette) X(OpenSettings) X(OpenSshProfiles) X(About) X(CheckForUpdates) X(RestartDaemon) X(HideApp)     \
    X(HideOthers) X(ShowAll) X(Quit) X(ShowKeyboardShortcuts) X(OpenDocumentation) X(OpenCommunityChat)             \
    X(ReportIssue)
// clang-format on

namespace lorv_app::actions {

#define LORV_APP_DECLARE_ACTION(Name) LORV_UI_ACTION_TYPE(lorv, Name)
LORV_APP_ACTIONS(LORV_APP_DECLARE_ACTION)
#undef LORV_APP_DECLARE_ACTION

// Registers every kind with the framework's registry; runs once, however
// often it is called.
bool register_application_actions();
inline const bool application_actions_registered = register_application_actions();

// What the program knows of one kind without an action at hand. No kind
// has a data schema, deprecated aliases or a deprecation message.
struct ActionRecord {
    std::string_view short_name;       // "NewTab"
    std::string_view registered_name;  // "lorv::NewTab"
    std::type_index kind;
    std::optional<std::string_view> documentation;
    // A new action of the kind; the value is not looked at, so it cannot fail.
    std::unique_ptr<lorv::ui::Action> (*build)(lorv_core::base::json::Value value);
};

// Every application kind in the order above.
std::span<const ActionRecord> application_actions();
// The kind a key binding names by its short name, or null.
const ActionRecord* find_by_short_name(std::string_view short_name);

}  // namespace lorv_app::actions
