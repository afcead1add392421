#pragma once
// The workspace switcher of a window: opening and closing it, its keys,
// stepping through the two columns, opening what a row names, inline
// rename, the create-workspace form, the row and machine menus, the
// background panes, and a window's connection to another machine. Every
// operation names the window; one whose window or switcher has gone does
// nothing. Interface thread only.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lorv_app/servers/host_choices.hpp"
#include "lorv_app/switcher/model.hpp"
#include "lorv_app/switcher/state.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::switcher {

using lorv::ui::Window;
using lorv::ui::WindowId;
using lorv_app::servers::HostChoice;

// --- window_side.cpp ---
// Runs `f` on the window's state; false when the window is gone.
bool with_window(App& app, WindowId window,
                 const std::function<void(lorv_app::window::model::LorvApp&, lorv::ui::Context<lorv_app::window::model::LorvApp>&)>& f);
WindowFacts facts_of(App& app, WindowId window);
Layout layout_of(App& app, WindowId window);

void open_switcher(App& app, WindowId window);
void close_switcher(App& app, WindowId window);
void toggle_switcher(App& app, WindowId window);
void open_workspace_form(App& app, WindowId window);
// The list page's and the form's keys; true when the key was handled.
bool on_switcher_key(App& app, WindowId window, const lorv::ui::Keystroke& key);
void step_left(App& app, WindowId window, bool forward);
void step_right(App& app, WindowId window, bool forward);
void switcher_confirm(App& app, WindowId window, bool new_window);
void switcher_open(App& app, WindowId window, const RowRef& row, bool new_window);
void switcher_open_tab(App& app, WindowId window, const WorkspaceId& ws, const TabUuid& tab, std::size_t index,
                       bool new_window);
void switcher_select(App& app, WindowId window, std::size_t flat_index);
void switcher_rename(App& app, WindowId window, const WorkspaceId& ws);

// --- form.cpp ---
struct HostItem {
    enum class Kind : std::uint8_t { ThisComputer,
                                     Host,
                                     TypedAddress,
                                     AddSshHost } kind = Kind::ThisComputer;
    std::optional<HostChoice> host;
};
// A filter that reads as an address with a user or a port (user@host,
// host:port, user@host:port) first, as its own machine; This Computer
// (when the filter matches it), the offered machines that match, best
// first, then "Add SSH Host…".
// The scorer ranks machines by label and, 3 points lower, by endpoint.
using Scorer = std::function<std::optional<std::int32_t>(std::string_view query, std::string_view candidate)>;
std::vector<HostItem> form_items(const std::vector<HostChoice>& hosts, std::string_view filter, const Scorer& score);
Scorer& form_scorer(App& app);
void switcher_to_form(App& app, WindowId window, std::optional<HostChoice> host);
void switcher_form_open_hosts(App& app, WindowId window);
void switcher_form_pick(App& app, WindowId window, std::size_t index);
void switcher_form_choose(App& app, WindowId window, std::optional<HostChoice> host);
void switcher_back_to_list(App& app, WindowId window);
bool on_form_key(App& app, WindowId window, const lorv::ui::Keystroke& key);
void form_create(App& app, WindowId window);
// Names the window's workspace just made (none: it stays unnamed).
void name_fresh_workspace(App& app, WindowId window, std::optional<std::string> name);
lorv::ui::AnyElement render_create_card(App& app, WindowId window, float viewport_width);

// --- connect_flow.cpp ---
void connect_to_host(App& app, WindowId window, HostChoice choice);
// The end of attempt `generation`: dropped when the window has gone, its
// attempt was dismissed or another one started since.
void land_connect(App& app, WindowId window, std::uint64_t generation, HostId host, lorv_app::servers::ConnectResult result);
void enter_remote_workspace(App& app, WindowId window, const WorkspaceId& ws);
void create_remote_workspace(App& app, WindowId window, RemoteTarget target, std::string home);

// --- install_server.cpp ---
// Asks (Cancel first) before writing this build's server to the machine;
// on Install copies it there on the pool, then connects again with it.
void confirm_install_server(App& app, WindowId window, RemoteTarget target, std::string machine);
// The window's workspace's machine, when its strip offers an install.
void install_server_for_window(App& app, WindowId window);
// Asks the same (Cancel first, then "Update Server", or "Replace Server"
// for a newer server there) before writing this build's server to a
// machine whose server is another build; on the answer copies it there and
// has the running server hand its shells over to it, then connects again.
void confirm_replace_remote_server(App& app, WindowId window, RemoteTarget target, std::string machine, bool replace);
// The window's workspace's machine, when its strip offers an update.
void update_server_for_window(App& app, WindowId window);

// --- ask_page.cpp ---
// Asks on the switcher (put up when it is not) for the machine's password,
// then saves it in the keychain under the account its routes ask for;
// nothing for a machine whose routes type none.
void ask_machine_password(App& app, WindowId window, RemoteTarget target, std::string machine);
// Asks for the name a saved host's machine goes by, then renames the host;
// nothing for other machines.
void ask_machine_name(App& app, WindowId window, RemoteTarget target, std::string machine);
void ask_commit(App& app, WindowId window);
// Back to the list when the switcher was up before the question, else closed.
void ask_cancel(App& app, WindowId window);
bool on_ask_key(App& app, WindowId window, const lorv::ui::Keystroke& key);
lorv::ui::AnyElement render_ask_card(App& app, WindowId window, float viewport_width);
// An SSH tab of this computer to the machine: in this window when it shows
// a workspace of this computer, else in the latest such window, else in a
// new one; that window comes forward.
void open_ssh_tab_to(App& app, WindowId window, const RemoteTarget& target);
// What the window's strip offers after ssh refused to sign in: the SSH tab,
// or the password's question.
void sign_in_for_window(App& app, WindowId window, bool save_password);
// The window's workspace's machine, when it is a saved host.
void rename_machine_for_window(App& app, WindowId window);

// --- orphans.cpp ---
std::vector<OrphanPane> orphan_panes_of(const std::vector<lorv_core::wire::protocol::PaneInfo>& panes,
                                        const std::set<std::uint64_t>& held);
std::set<std::uint64_t> held_local_pane_ids(App& app);
void refresh_orphan_panes(App& app, WindowId window);
// Asks first, then ends the shell.
void confirm_close_orphan(App& app, WindowId window, const OrphanPane& pane);
void close_orphan_pane(App& app, WindowId window, std::uint64_t pane_id);
// "%12 · name · title" for a background pane's line.
std::string orphan_line(App& app, const OrphanPane& pane);

// --- menus.cpp ---
struct RowMenuContext {
    RowRef row;
    std::string group_label;
    std::optional<RemoteTarget> target;
    MachineState state = MachineState::Unlinked;
};
lorv::kit::PopupMenu row_menu(lorv::kit::PopupMenu menu, const RowMenuContext& row, WindowId window);
lorv::kit::PopupMenu host_menu(lorv::kit::PopupMenu menu, const RowMenuContext& row, WindowId window);
void disconnect_machine(App& app, WindowId window, const RemoteTarget& target);

// --- banners.cpp ---
std::vector<lorv::ui::AnyElement> render_banners(const std::vector<Group>& groups, App& app, WindowId window);
// Whether a banner shown under the lists has buttons (which Tab reaches).
bool banners_have_buttons(const std::vector<Group>& groups, App& app, WindowId window);
enum class BannerKind : std::uint8_t { None,
                                       Install,
                                       ProfileGone,
                                       Error,
                                       Connecting };
BannerKind banner_kind(const Group& group, const std::set<std::string>& dismissed);

// --- list_card.cpp ---
lorv::ui::AnyElement render_list_card(App& app, Window& window, lorv::ui::Size viewport);
struct CardSize {
    float width = 0, body = 0, workspaces = 0;
};
CardSize card_size(lorv::ui::Size viewport);
lorv::ui::AnyElement render_switcher(App& app, Window& window);

// --- install.cpp ---
// Fills the window's switcher hooks and overlay slot.
void install_switcher(App& app, Scorer score);

}  // namespace lorv_app::switcher
