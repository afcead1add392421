#pragma once
// What the tab area draws and what its controls do, apart from where it
// comes from: a snapshot of the window's tabs and settings taken once per
// frame (`AreaModel`), the operations the controls call (`AreaOps`), and
// the cells kept across frames (`AreaState`: the drag reorder, the bounds
// recorded while painting, hover flags, checked hosts, the sidebar width).
// `tab_area` fills the first two from the window's `LorvApp`.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "lorv_app/tab_strip/reorder.hpp"
#include "lorv_app/window/model/session.hpp"
#include "lorv_app/window/model/ssh_tabs.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_kit/list_state.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::tab_strip {

using lorv_core::config::cli_agent::AgentStatus;
using lorv_core::config::cli_agent::CLIAgent;
using lorv_core::config::shells::ShellSpec;
using lorv_core::git::GitStatus;
using Uuid = lorv_core::base::Uuid;

// One tab as the area shows it.
struct TabInfo {
    lorv_app::window::model::TabId id;
    std::string label;                     // the tab's one-line label
    std::string chip_label;                // the strip's, when it knows no identity or directory
    std::optional<std::string> name;       // its own name, trimmed
    std::optional<std::string> identity;   // user@host from the title
    std::optional<std::string> directory;  // working directory, trimmed
    std::optional<std::string> suffix;     // the sidebar's short directory
    std::optional<std::string> location;   // the hover card's place: [identity ]directory, home as "~"
    std::optional<std::string> title;      // the raw terminal title
    std::optional<std::string> cwd_text;   // for "Copy Working Directory"
    std::optional<std::string> machine;    // remote machine of the focused pane
    std::optional<GitStatus> git;
    // What a click on the git counts opens: the focused pane's machine (host
    // id) and directory; none while the sidebar's diff preview is off.
    std::optional<std::pair<std::uint64_t, std::string>> diff_target;
    std::optional<CLIAgent> agent;  // the title pane's agent
    std::optional<AgentStatus> status;
    std::optional<std::string> session_id;                             // the focused pane agent's session
    bool can_fork = false;                                             // the focused pane's agent has a fork command
    bool pane_remote = false;                                          // the focused pane's program reached another machine
    std::optional<lorv_app::window::model::SshHostTarget> ssh_target;  // the machine the focused pane's SSH hop reaches
    std::uint64_t unread = 0;
    std::optional<GroupKey> group;
    bool ssh_dot = false;
    bool zoomed = false;
    bool broadcast = false;
};

// The tab list's rows, shared by the copies of a model: the window keeps
// the rows it built while nothing they are made of changes, and every frame
// hands them to the strip's and the sidebar's elements, which still hold the
// last frame's while the next one is built. Copying shares them; a change
// through one copy first gives that copy rows of its own. Reading never
// copies (iteration is read-only; `edit` and the non-const index write).
class TabRows {
public:
    TabRows() = default;
    TabRows(std::vector<TabInfo> rows) : rows_(std::make_shared<std::vector<TabInfo>>(std::move(rows))) {}
    TabRows(std::initializer_list<TabInfo> rows) : TabRows(std::vector<TabInfo>(rows)) {}

    std::size_t size() const { return rows_ ? rows_->size() : 0; }
    bool empty() const { return size() == 0; }
    const TabInfo& operator[](std::size_t i) const { return (*rows_)[i]; }
    TabInfo& operator[](std::size_t i) { return edit()[i]; }
    const TabInfo& at(std::size_t i) const { return list().at(i); }
    std::vector<TabInfo>::const_iterator begin() const { return list().begin(); }
    std::vector<TabInfo>::const_iterator end() const { return list().end(); }
    const std::vector<TabInfo>& list() const {
        static const std::vector<TabInfo> none;
        return rows_ ? *rows_ : none;
    }
    std::vector<TabInfo>& edit() {
        if (!rows_)
            rows_ = std::make_shared<std::vector<TabInfo>>();
        else if (rows_.use_count() > 1)
            rows_ = std::make_shared<std::vector<TabInfo>>(*rows_);
        return *rows_;
    }
    void push_back(TabInfo row) { edit().push_back(std::move(row)); }
    void clear() { rows_.reset(); }
    // Whether both hold the very same rows (not equal ones).
    bool same_rows(const TabRows& o) const { return rows_ == o.rows_; }

private:
    std::shared_ptr<std::vector<TabInfo>> rows_;
};

struct HostRow {
    Uuid id;
    std::string title;
    std::string subtitle;
};
struct HostGroup {
    std::string name;
    std::vector<HostRow> rows;
};
struct ShellEntry {
    std::string label;
    ShellSpec spec;
};

// The settings the area follows, copied from the configuration.
struct AreaSettings {
    bool tabs_left = false;  // tab_bar_position "left"
    bool sidebar_collapsed = false;
    bool show_git = true;
    bool show_agent = true;
    lorv_core::config::SidebarGrouping grouping = lorv_core::config::SidebarGrouping::Repo;
    float sidebar_width = 220;
    std::vector<std::string> collapsed_groups;
    bool diff_preview = true;
};

struct AreaModel {
    TabRows tabs;
    // The machine of a workspace on another machine, as its user names it.
    std::optional<std::string> machine;
    std::size_t active = 0;
    float right_panel = 0;  // R: the right panel's width while shown with tabs
    float document = 0;     // D: the docked document column's width
    bool key_hints = false;
    bool right_panel_visible = false;
    AreaSettings settings;
    // The new-tab menu's contents.
    std::vector<ShellEntry> shells;
    std::string default_shell;
    std::vector<HostGroup> hosts;
    // The saved hosts worked out when the menu is shown, in place of
    // `hosts`: ranking hundreds of them on every frame of the window would
    // take much of the frame.
    std::function<std::vector<HostGroup>()> hosts_when_shown;
    // Where the application menu sends its actions (and whose key badges it
    // shows): the active tab's focused terminal, else the window.
    lorv::ui::FocusHandle action_target;
    // The tab under rename and its input, drawn in place of its label.
    std::optional<lorv_app::window::model::TabId> renaming;
    std::optional<lorv::ui::Entity<lorv::kit::TextInput>> rename_input;
};

// A callback whose copies share one target. The operations are copied
// into the handlers of every row drawn, each frame; a std::function would
// copy its target (and allocate) on each of those copies.
template <class Sig>
class SharedFn;
template <class R, class... A>
class SharedFn<R(A...)> {
public:
    SharedFn() = default;
    SharedFn(std::nullptr_t) {}
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, SharedFn> && std::is_invocable_r_v<R, F&, A...>)
        SharedFn(F&& f) : fn_(std::make_shared<const std::function<R(A...)>>(std::forward<F>(f))) {}
    explicit operator bool() const { return fn_ && *fn_; }
    R operator()(A... args) const { return (*fn_)(std::forward<A>(args)...); }

private:
    std::shared_ptr<const std::function<R(A...)>> fn_;
};

struct AreaOps {
    SharedFn<void(std::size_t)> activate;
    SharedFn<void(std::size_t)> close_tab;
    SharedFn<void(std::size_t)> rename_tab;
    SharedFn<void(std::size_t)> mark_unread;
    SharedFn<void(std::size_t)> copy_tab;
    SharedFn<void(std::size_t)> close_others;
    SharedFn<void(std::size_t)> close_right;
    SharedFn<void(std::size_t, std::optional<GroupKey>)> set_group;
    SharedFn<void(std::optional<GroupKey>)> rename_group;
    // A permutation of the tab indices: entry i is the old index of the tab
    // that goes to position i.
    SharedFn<void(std::vector<std::size_t>)> apply_order;
    SharedFn<void(std::optional<ShellSpec>, bool split)> new_tab;
    SharedFn<void(Uuid, bool split)> connect_host;
    SharedFn<void(std::vector<Uuid>)> open_hosts;
    SharedFn<void()> add_ssh_host;
    SharedFn<void()> refresh_shells;
    SharedFn<void(std::size_t)> fork_session;
    // The settings' form of a saved host; a new one is saved first.
    SharedFn<void(lorv_app::window::model::SshHostTarget)> edit_host;
    SharedFn<void(std::string)> copy_text;
    // Changes the application-wide configuration and saves it.
    SharedFn<void(std::function<void(lorv_core::config::Config&)>)> update_config;
    SharedFn<void()> title_double_click;
    SharedFn<void()> hide_right_panel;
    // Folds the sidebar away, or brings it back.
    SharedFn<void()> toggle_sidebar;
    SharedFn<void()> focus_active;
    // Opens the diff of the repository around a machine's directory.
    SharedFn<void(std::uint64_t host, std::string dir)> open_diff;
};

struct GroupZone {
    GroupKey key;
    Bounds bounds;
};

// An item of the sidebar's list as its measured heights follow it from one
// frame to the next: a row by its tab, a header by its section's key.
struct SidebarKey {
    std::optional<lorv_app::window::model::TabId> tab;
    std::optional<GroupKey> group;
    bool operator==(const SidebarKey&) const = default;
};

struct AreaState {
    std::optional<Reorder> reorder;
    std::vector<Bounds> tab_bounds;                 // per tab index, the strip's chips
    std::vector<std::optional<Bounds>> row_bounds;  // per tab index, the sidebar's rows
    std::optional<Bounds> sidebar_list;             // the sidebar's scrolled list, as last painted
    // The sidebar's list: its scroll and measured heights, the height taken
    // for rows not measured yet, the items it held last (a header's key or a
    // row's tab id), and the
    // row it last brought into view (the renamed, the picked or the active
    // one) with what chose it.
    lorv::kit::ListState sidebar_rows{0, 34};
    float sidebar_row_estimate = 34;
    std::vector<SidebarKey> sidebar_keys;
    std::string sidebar_revealed;
    // The tab being brought into view: again with every frame until its
    // row, measured, needs no more scrolling.
    std::optional<std::size_t> sidebar_revealing;
    // Per shown section (by section index): its rows' bounds in row order.
    std::vector<std::vector<Bounds>> section_rows;
    std::vector<Bounds> header_bounds;  // per draggable header
    std::vector<GroupZone> group_zones;
    bool strip_hovered = false;
    // The chip under the pointer: its close button shows, and the chip's
    // content makes room for it.
    std::optional<std::size_t> hovered_chip;
    // The application menu's open state, so the chrome stays while it is open.
    std::optional<lorv::ui::Entity<lorv::kit::MenuState>> app_menu;
    bool sidebar_hovered = false;
    std::set<Uuid> checked_hosts;
    // The "+" menu's keyboard: its rows' focus, the row Down and Up lit,
    // and the saved hosts' list, scrolled to keep a lit host in sight.
    lorv::ui::FocusHandle new_tab_focus = lorv::ui::FocusHandle::make();
    std::optional<std::size_t> new_tab_lit;
    lorv::ui::ScrollHandle new_tab_hosts_scroll;
    std::optional<float> sidebar_width;  // the live width; the config's until changed
    bool sidebar_resizing = false;
    std::optional<float> sidebar_left;
    // The sidebar's search field, made when the sidebar is first drawn.
    std::optional<lorv::ui::Entity<lorv::kit::TextInput>> search;
    // The match Down and Up have moved to (its place among the shown
    // matches), for the query it was picked in.
    std::size_t search_pick = 0;
    std::string search_query;
    // The shells of the window's machine, looked up off the interface
    // thread, and the machine they were last asked of.
    std::optional<lorv_core::config::shells::ShellInventory> shells;
    bool shells_loading = false;
    lorv_core::config::HostId shell_host;
};

// The drag payloads: empty markers; what is dragged lives in the reorder.
struct DragTab {};
struct DragGroup {};

}  // namespace lorv_app::tab_strip
