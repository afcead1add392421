#pragma once
// What the window's actions ask of parts of the interface that live
// elsewhere: the workspaces and their switcher, the settings window, the
// source-control panel, coding agents, the font size,
// the update check and the order the tab bar shows the tabs in. Each is a
// hook of the application that its part installs; an empty hook does
// nothing (the action still stops at the window).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_core::config::ssh_profile {
struct SshProfile;
}

namespace lorv_app::window::view {

class RootView;

enum class SettingsPage : std::uint8_t {
    Appearance,
    Terminal,
    Input,
    Ssh,
    PasswordTriggers,
    Agents,
    WindowAndTabs,
    Keybindings,
    About,
};

enum class ScmAction : std::uint8_t {
    Commit,
    CommitAmend,
    CommitAndPush,
    CommitAndSync,
    StageAll,
    UnstageAll,
    DiscardAll,
    Refresh,
    Sync,
    Push,
    Pull,
    Fetch,
    CheckoutBranch,
    CreateBranch,
};

// Where a forked agent session opens: a new tab, or beside the pane.
enum class ForkPlacement : std::uint8_t { Right,
                                          Left,
                                          Down,
                                          Up };

struct Services {
    template <class... A>
    using Hook = std::function<void(RootView&, lorv::ui::Window&, lorv::ui::Context<RootView>&, A...)>;

    // Workspaces.
    Hook<> toggle_switcher;
    Hook<> open_workspace_form;
    // Installs this build's server on the workspace's machine (it has none).
    Hook<> install_remote_server;
    // Puts this build's server on the workspace's machine in place of the
    // other build running there, which hands its shells over.
    Hook<> update_remote_server;
    // ssh refused to sign in to the workspace's machine: an SSH tab of this
    // computer to it, or its password asked for and saved.
    Hook<> open_machine_ssh_tab;
    Hook<> save_machine_password;
    // The workspace's machine, a saved host, takes a new name.
    Hook<> rename_machine;
    // Before the window closes: its session saved, its workspace detached.
    Hook<> prepare_window_close;
    // Settings window.
    Hook<> toggle_settings;
    Hook<SettingsPage> open_settings_section;
    // Puts a profile into the SSH page's host form, to be edited and saved.
    Hook<const lorv_core::config::ssh_profile::SshProfile&> load_ssh_form;
    Hook<> check_for_updates_now;
    // The update channel changed: what the last channel's updates left (a
    // staged update, the remembered prompt, the reminder, the failure) goes.
    Hook<> forget_channel_updates;
    // Source control and the diff.
    Hook<ScmAction> run_scm_action;
    // Every frame: the repositories the window shows keep their watches.
    Hook<> sync_watchers;
    Hook<> toggle_diff_view_mode;
    // Long lines of the active tab's diff wrap, or are cut again.
    Hook<> toggle_diff_wrap;
    Hook<> show_all_diff_lines;
    // The New Worktree card for the repository the window shows.
    Hook<> open_worktree_prompt;
    // The diff of the repository around a directory of a machine (host id).
    Hook<std::uint64_t, std::string> open_head_diff;
    // Coding agents.
    Hook<std::optional<ForkPlacement>> fork_active_pane_session;
    Hook<> copy_agent_session_id;
    // The palette's "Agent: Send ..." rows.
    Hook<> send_selection_to_agent;
    Hook<> send_git_diff_to_agent;
    // The command palette: opened with the window's commands; closing it
    // ends a theme preview.
    Hook<> open_palette;
    Hook<> close_palette;
    // Terminal font size of the window.
    Hook<float> set_font_size;
    // The tab indices in the order the tab bar or the sidebar shows them
    // (the window's own order unless replaced).
    std::function<std::vector<std::size_t>(RootView&, lorv::ui::App&)> visual_tab_order;

    static Services& of(lorv::ui::App& app);
};

// The font size of the default configuration.
inline constexpr float kDefaultFontSize = 18;

}  // namespace lorv_app::window::view
