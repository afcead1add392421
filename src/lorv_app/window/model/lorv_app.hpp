#pragma once
// One window's state: the workspace it shows, its tabs with their pane
// trees, the closed-tabs stack, and the operations on them. The window's
// view (`RootView`, window/view/) owns it and draws it. Every pane is
// started on the background pool behind a placeholder; the window wires
// each landed terminal's events to itself and is the one party that kills
// server panes. Interface thread only; background work holds weak handles
// and ends quietly when the window is gone.
//
// Its operations are spread over files by concern; the members below are
// grouped under the file that defines them (in window/model/ unless a
// folder is named):
//   lorv_app.cpp             construction, render, focus, notices, saving
//   session_restore.cpp      a window built from a saved session
//   open_at.cpp              a new window at a workspace
//   spawn.cpp                panes spawned behind placeholders, landed, restored
//   tab_ops.cpp              opening, copying, reopening and activating tabs
//   tab_move.cpp             reordering tabs, a tab's sidebar group
//   tab_strip/tab_groups.cpp the sidebar's groups and the tabs' visual order
//   pane_ops.cpp             splitting, resizing, cycling, swapping, zooming panes
//   closing.cpp              closing panes and tabs, and the questions before
//   tab_status.cpp           what a tab may start, its folder, its unread marks
//   ssh_tabs.cpp             SSH tabs from saved profiles and typed lines
//   agent_fork.cpp           forking a coding agent's session
//   broadcast_ops.cpp        broadcast input
//   server_restart.cpp       the local server's restart and version questions, prompts
//   remote_servers.cpp       other machines' servers of another version
//   workspaces.cpp           switching and adopting workspaces
//   window/registry/stop_delete.cpp  stopping and deleting workspaces

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/terminal/link/route.hpp"
#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_app/terminal/view/shell_slot.hpp"
#include "lorv_app/window/model/broadcast.hpp"
#include "lorv_app/window/model/close_reason.hpp"
#include "lorv_app/window/model/live_cwd.hpp"
#include "lorv_app/servers/pane_respawn.hpp"
#include "lorv_app/servers/server_prompts.hpp"
#include "lorv_app/window/model/session.hpp"
#include "lorv_app/window/model/session_convert.hpp"
#include "lorv_app/window/model/tab.hpp"
#include "lorv_core/config/ssh_profile.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::model {

using lorv::ui::App;
using lorv::ui::Context;
using lorv::ui::Entity;
using lorv::ui::Window;
using pane_tree::PendingPane;

// Emitted after every change of the window's tabs or panes has been
// recorded, for the layout push to the server's workspace tree.
struct SessionSaved {};

// The closed-tabs stack keeps this many records.
inline constexpr std::size_t kClosedTabsKept = 20;

enum class CloseTargetKind : std::uint8_t { Pane,
                                            Tab };
struct CloseTarget {
    CloseTargetKind kind = CloseTargetKind::Pane;
    TabId tab;  // for a tab
};

// One entry of the workspace slots (the first nine workspaces by recency).
struct WorkspaceSlot {
    WorkspaceId workspace;
    bool open = false;
};
// The open views by recency, then the closed ones, at most nine.
std::vector<WorkspaceSlot> workspace_slots(const std::vector<lorv_core::config::session::WindowView>& views);

class LorvApp;
class TreeLink;
// Records a window's state in the window registry.
void register_root(lorv::ui::WindowId window, const WorkspaceId& ws, const lorv::ui::WeakEntity<LorvApp>& root, App& app);

class LorvApp {
public:
    // --- lorv_app.cpp ---
    LorvApp(Context<LorvApp>& cx, lorv::ui::WindowId window, WorkspaceId workspace,
            std::optional<lorv_app::terminal::link::PaneWorkspace> remote, float font_size);

    lorv::ui::AnyElement render(Window& window, Context<LorvApp>& cx);

    // --- session_restore.cpp ---
    // A window's state at `workspace` (a new one when absent):
    // the session's tabs, reattached to the panes the server still holds
    // (an empty session leaves the window waiting for its workspace's
    // tree), or without a session one first terminal in `cwd`.
    static Entity<LorvApp> with_session_at(App& app, Window& window, std::optional<WorkspaceId> workspace,
                                           std::optional<Session> session, std::optional<std::string> cwd,
                                           std::optional<lorv_app::terminal::link::PaneWorkspace> remote = std::nullopt);
    void open_first_content(std::optional<Session> session, std::optional<std::string> cwd, Context<LorvApp>& cx);
    // --- open_at.cpp ---
    // A new window's state at a workspace (a new one when absent):
    // fresh, with a first terminal in `cwd`, or, for a workspace whose tabs
    // its machine holds, empty until they arrive (`cwd` then opens as a tab
    // once they have).
    static Entity<LorvApp> for_workspace_at(App& app, Window& window, std::optional<WorkspaceId> requested,
                                            std::optional<std::string> cwd);

    // --- state ---
    WorkspaceId workspace_id;
    std::optional<lorv_app::terminal::link::PaneWorkspace> remote;  // the route part of a workspace elsewhere
    std::vector<Tab> tabs;
    std::size_t active = 0;
    std::vector<SessionTab> closed_tabs;
    std::optional<Entity<TerminalView>> zoomed;
    std::uint64_t activation_clock = 0;
    bool close_prompt_open = false;
    std::optional<std::string> notice;
    // The document column's share of the pane area, shared with the pane
    // area that draws it; every reapply of the configuration rewrites it.
    std::shared_ptr<float> document_ratio_cell = std::make_shared<float>(0.5f);
    // The tab to activate once a newly shown workspace's tabs arrive.
    std::optional<TabId> pending_tab;
    float font_size = 14;
    lorv::ui::FocusHandle focus_handle = lorv::ui::FocusHandle::make();
    bool restore_agent_sessions = true;
    bool ssh_warn_on_close = false;
    bool new_tab_at_end = false;
    // The role each terminal of the active tab shows while it broadcasts.
    std::map<lorv::ui::EntityId, BroadcastRole> broadcast_roles;
    // The window's part in its workspace's tree sync.
    std::shared_ptr<TreeLink> tree_link;

    Tab* active_tab() { return active < tabs.size() ? &tabs[active] : nullptr; }
    const Tab* active_tab() const { return active < tabs.size() ? &tabs[active] : nullptr; }

    // --- creating panes (spawn.cpp) ---
    // A placeholder whose shell starts on the background pool; the
    // terminal replaces it when the spawn lands. With `live`, the spawn
    // first asks where the pane beside is (`cwd` is only its reported folder).
    PaneSlot new_terminal(std::optional<std::string> cwd, std::optional<std::uint64_t> attach,
                          std::optional<ShellSpec> shell, Context<LorvApp>& cx, std::optional<LiveCwd> live = std::nullopt);
    void start_pane_spawn(const Entity<PendingPane>& placeholder, Context<LorvApp>& cx);
    // A view of this window whose pane its server no longer has (the server
    // died with the shell) gives its place to a fresh shell in the pane's
    // folder, started with the old pane's saved screen above the restored
    // banner. False when no tab of this window holds the view.
    bool respawn_gone_pane(const Entity<TerminalView>& view, Context<LorvApp>& cx);
    // Restores a session's tabs; returns how many could not be restored.
    std::size_t restore_session(const Session& session, Context<LorvApp>& cx);
    std::optional<Pane> restore_pane(const SessionPane& record, const std::optional<LivePanes>& live, Context<LorvApp>& cx);

    // --- tabs (tab_ops.cpp) ---
    void new_tab_with_cwd(std::optional<std::string> cwd, std::optional<ShellSpec> shell, Context<LorvApp>& cx,
                          std::optional<LiveCwd> live = std::nullopt);
    void new_tab_with_shell(std::optional<ShellSpec> shell, Context<LorvApp>& cx);
    // The folder of the pane with the focus (else the active tab's first),
    // where a new tab or window starts.
    std::optional<LiveCwd> focused_live_cwd(App& app) const;
    // A new tab in `cwd` whose shell runs `command` once it is ready.
    void new_tab_running(std::optional<std::string> cwd, std::string command, Context<LorvApp>& cx);
    void copy_tab(std::size_t index, Context<LorvApp>& cx);
    void reopen_closed_tab(Context<LorvApp>& cx);
    void activate(std::size_t index, Context<LorvApp>& cx);
    std::size_t insertion_index() const;
    // --- tab_move.cpp ---
    // Puts the tabs in `order` (entry i is the old index of the tab that goes
    // to i); the active tab stays active. Anything but a permutation of the
    // tabs, or the order they have, changes nothing.
    void reorder_tabs(const std::vector<std::size_t>& order, Context<LorvApp>& cx);
    // Replaces a tab's sidebar group (none: grouped automatically again).
    void set_tab_group(std::size_t index, std::optional<GroupKey> key, Context<LorvApp>& cx);
    // --- tab_strip/tab_groups.cpp ---
    // One sidebar group per tab, in tab order. A tab's automatic key
    // follows what the repository cache already knows of its first pane's
    // directory (never probed here); a custom key stays.
    std::vector<std::optional<GroupKey>> sidebar_group_keys(App& app);
    // The tab indices in the order the tab bar or the sidebar shows them.
    std::vector<std::size_t> visual_tab_order(App& app);
    // The group cell a new tab opened in `cwd` starts with; none: no
    // decision, the tab starts without a group.
    std::optional<std::optional<GroupKey>> spawn_group(const std::optional<std::string>& cwd, App& app) const;
    // --- spawn.cpp ---
    // Lines a clone plan types into the new pane once its shell is ready.
    void apply_clone_follow_up(const PaneSlot& slot, std::vector<std::string> lines);

    // --- panes of the active tab (pane_ops.cpp) ---
    void split_into(pane_tree::Axis axis, std::optional<ShellSpec> shell, Context<LorvApp>& cx);
    void resize_pane(Dir d, Context<LorvApp>& cx);
    void cycle_pane(bool forward, Context<LorvApp>& cx);
    void swap_pane(bool forward, Context<LorvApp>& cx);
    void toggle_maximize(Context<LorvApp>& cx);
    void focus_pane_dir(Dir d, Context<LorvApp>& cx);
    bool tab_is_zoomed(std::size_t index);
    // --- lorv_app.cpp ---
    void focus_leaf(const PaneSlot& slot, Context<LorvApp>& cx);
    void focus_active(Context<LorvApp>& cx);

    // --- closing (closing.cpp) ---
    std::optional<CloseReason> leaf_close_reason(const Entity<TerminalView>& view, App& app) const;
    bool leaf_is_warn_ssh(const Entity<TerminalView>& view, App& app) const;
    void ask_before_closing(CloseTarget target, CloseReason reason, Context<LorvApp>& cx);
    void close_pane_inner(bool force, Context<LorvApp>& cx);
    void close_tab_inner(std::size_t index, bool force, Context<LorvApp>& cx);
    // Closes the other tabs (or those right of `index`) after one
    // confirmation that lists the ones with work in them; tabs with a live
    // SSH connection are kept.
    void close_other_tabs(std::size_t kept, Context<LorvApp>& cx);
    void close_tabs_right_of(std::size_t index, Context<LorvApp>& cx);

    // --- tab status (tab_status.cpp) ---
    // Whether this window may start shells: always on this computer; for a
    // workspace elsewhere only when its route can be built (else it says why).
    bool guard_local_spawn(Context<LorvApp>& cx);
    std::optional<std::string> tab_cwd_text(std::size_t index, App& app) const;
    void copy_active_cwd(Context<LorvApp>& cx);
    // Marks the finished agent results of a tab's panes unread again.
    void mark_tab_unread(std::size_t index, Context<LorvApp>& cx);

    // --- SSH hosts (ssh_tabs.cpp) ---
    // Counts a use of the saved profile and saves the configuration.
    void bump_ssh_frecency(const lorv_core::base::Uuid& id, Context<LorvApp>& cx);
    // The saved profile with the id in a new tab, or with `split` beside
    // the focused pane; nothing when no profile has that id.
    void connect_ssh_profile_at(const lorv_core::base::Uuid& id, bool split, Context<LorvApp>& cx);
    // An OpenSSH command line typed by the user, opened as a new SSH tab;
    // a line that cannot be read says why in a notice and opens nothing.
    void open_typed_ssh_connect(std::string_view text, Context<LorvApp>& cx);
    // A [user@]host[:port] target (typed in the palette, or an ssh:// URL)
    // opened as a new SSH tab the way a typed command line is: the host
    // read through the user's SSH configuration, a target ssh could take
    // for an option refused with a notice.
    void quick_connect(const lorv_core::config::ssh_profile::QuickConnect& target, Context<LorvApp>& cx);
    // Several saved profiles (at most eight) as one tab of panes in a grid
    // with broadcast input on; one alone as an ordinary SSH tab.
    void open_checked_hosts(const std::vector<lorv_core::base::Uuid>& ids, Context<LorvApp>& cx);
    // A new tab holding `pane`, placed like any new tab, active and focused.
    void insert_pane_tab(Pane pane, Context<LorvApp>& cx);
    // --- agent_fork.cpp ---
    // Forks the coding-agent session of the tab's focused pane into a new
    // tab in the same directory, or into an even split beside that pane;
    // says why when it cannot.
    struct ForkSplit {
        pane_tree::Axis axis = pane_tree::Axis::Horizontal;
        bool before = false;  // the new pane left of or above the source
    };
    void fork_agent_session(std::size_t index, Context<LorvApp>& cx, std::optional<ForkSplit> split = std::nullopt);

    // --- font size (font_size.cpp) ---
    // The terminal text size of this window and of every pane in it, kept
    // within 4 to 256 and saved as the configuration's size.
    void set_font_size(float size, Context<LorvApp>& cx);
    // Back to the size of the default configuration.
    void reset_font_size(Context<LorvApp>& cx);

    // --- broadcast (broadcast_ops.cpp) ---
    void toggle_broadcast_input(Context<LorvApp>& cx);
    void toggle_broadcast_pane(Context<LorvApp>& cx);
    void sync_broadcast_roles(Context<LorvApp>& cx);

    // --- the local server (server_restart.cpp) ---
    // Asks before restarting the local server; the restart keeps the
    // layout and comes back attached to the shells the server still holds.
    void restart_daemon(Context<LorvApp>& cx);
    void restart_daemon_confirmed(Context<LorvApp>& cx);
    // Asks what to do about a local server of another version: quit, or
    // restart it; an unanswered question stays pending.
    void prompt_daemon_version_mismatch(lorv_core::server::spawn::DaemonMismatch mismatch, Context<LorvApp>& cx);
    void ask_about_local_server(Context<LorvApp>& cx);
    // Asks, then stops the local server and quits.
    void quit_stop_sessions(Context<LorvApp>& cx);

    // --- servers on other machines (remote_servers.cpp) ---
    // Asks about the machines whose server speaks another dialect, the last
    // one first and the next once the previous one was answered; a question
    // that goes away unanswered puts it and the rest back for later.
    void ask_next_daemon_mismatch(std::vector<lorv_core::wire::install::MismatchedRemoteDaemon> queue,
                                  Context<LorvApp>& cx);
    // Replaces a machine's server with this build's through the local
    // server; on success its links are made again at once.
    void replace_remote_server(lorv_core::config::session::RemoteTarget target, std::string machine,
                               Context<LorvApp>& cx);
    // Tells the user that a machine's server was not replaced.
    void report_remote_host_error(std::optional<lorv_core::config::session::RemoteTarget> target, std::string machine,
                                  std::string error, Context<LorvApp>& cx);

    // --- workspaces (workspaces.cpp) ---
    // Shows another workspace (a new one when absent); the old one keeps
    // running, unless it is empty and disposable, when it is removed.
    // Keeps which pane of each tab has the focus, for the next window that
    // shows this workspace.
    void remember_focus(Context<LorvApp>& cx);
    void switch_workspace(std::optional<WorkspaceId> target, Context<LorvApp>& cx);
    // Makes `id` this window's workspace, its tabs built from `session`.
    void adopt_workspace(const WorkspaceId& id, const Session& session, Context<LorvApp>& cx);
    // Brings forward the window showing `id`, else switches this one to it.
    void reveal_workspace(const WorkspaceId& id, Context<LorvApp>& cx);
    void select_workspace_slot(std::size_t slot, Context<LorvApp>& cx);
    // --- window/registry/stop_delete.cpp ---
    // Ask, then end every shell of the workspace; deleting also removes it
    // from its server's tree and the workspace store.
    void stop_workspace(const WorkspaceId& id, Context<LorvApp>& cx);
    void delete_workspace(const WorkspaceId& id, Context<LorvApp>& cx);

    // --- prompts (server_restart.cpp) ---
    // A warning-level prompt on the window; `on_answer` runs in the window
    // with the answer (none when dismissed), unless the window is gone.
    using PromptAnswer = std::function<void(LorvApp&, std::optional<std::size_t>, Context<LorvApp>&)>;
    void ask_prompt(lorv_app::servers::ServerPrompt text, PromptAnswer on_answer, Context<LorvApp>& cx);
    // The same prompt whose answer is handed over as it is, the window gone
    // or not; false when the window is gone and nothing was asked.
    bool show_prompt(lorv_app::servers::ServerPrompt text, lorv::ui::PromptAnswer answer, App& app) const;

    // --- saving (lorv_app.cpp) ---
    // Updates the window's entry in views.json and announces the change.
    void save_session(Context<LorvApp>& cx);
    Session session_now(App& app) const;

    Window* window(App& app) const { return app.window(window_); }
    lorv::ui::WindowId window_id() const { return window_; }
    lorv_app::terminal::link::PaneRoute route() const { return lorv_app::terminal::link::PaneRoute::for_workspace(remote); }

private:
    struct SpawnContext {
        std::optional<std::uint64_t> attach{};
        std::optional<ShellSpec> shell{};
        std::vector<std::string> follow_up{};           // typed once the cloned pane's shell is ready
        std::optional<std::string> follow_up_prompt{};  // the prompt the lines wait for
        std::optional<std::string> identity{};          // the user@host the pane stands for
        std::optional<LiveCwd> live_cwd{};              // asked before the shell starts
    };
    // ssh_tabs.cpp
    std::optional<PaneSlot> start_ssh_pane(const lorv_core::config::ssh_profile::SshProfile& profile,
                                           const std::vector<lorv_core::config::ssh_profile::SshProfile>& all,
                                           Context<LorvApp>& cx);
    // spawn.cpp
    void landed(lorv::ui::EntityId placeholder, std::expected<terminal::view::ShellParts, std::string> parts,
                Context<LorvApp>& cx);
    PaneSlot build_terminal_view(terminal::view::ShellParts parts, Context<LorvApp>& cx);
    void watch_pane_focus(const lorv::ui::FocusHandle& handle, lorv::ui::EntityId leaf, Context<LorvApp>& cx);
    void on_child_exited(const Entity<TerminalView>& view, Context<LorvApp>& cx);
    void kill_pane(const Entity<TerminalView>& view, App& app);
    // broadcast_ops.cpp
    void on_broadcast(const Entity<TerminalView>& view, const std::string& bytes, Context<LorvApp>& cx);
    // tab_ops.cpp
    void leave_active_tab(Context<LorvApp>& cx);
    // At `place` when given (capped at the end), else where new tabs go.
    void add_tab(Tab tab, Context<LorvApp>& cx, std::optional<std::size_t> place = std::nullopt);
    // closing.cpp
    void close_many(std::vector<std::size_t> indices, Context<LorvApp>& cx);
    // lorv_app.cpp
    std::optional<lorv::ui::EntityId> focused_leaf_id(Context<LorvApp>& cx);
    void notify_window(std::string text, Context<LorvApp>& cx);
    // The same for a failure: shown with the error's mark, logged as a warning.
    void notify_window_error(std::string text, Context<LorvApp>& cx);

    lorv::ui::WindowId window_;
    std::map<lorv::ui::EntityId, SpawnContext> spawns_;
    std::vector<lorv::ui::Subscription> subscriptions_;
};

// The tab's focus target is a pane whose shell has hopped over SSH.
bool tab_ssh_dot(const Tab& tab, App& app);

using lorv_app::servers::kill_pane_off_thread;

}  // namespace lorv_app::window::model
