#pragma once
// What the workspace switcher lists, computed afresh on every paint and
// every key: one group per machine ("This Computer" first), a row per
// workspace of that machine, the tabs of each workspace, and the flat,
// ordered list of the rows that pass the search. What a workspace's row
// and tabs are made of its mirrored tree is kept between paints
// (`memo.hpp`) and made again only when that tree changed; the other side
// effect is the start of throttled pane-liveness probes. Interface thread
// only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lorv_app/servers/connect.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_core/layout/machine.hpp"
#include "lorv_core/wire/install.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::terminal::view {
struct GitStatusCache;
}

namespace lorv_app::switcher {

using lorv::ui::App;
using lorv_app::servers::RemoteWorkspaceRow;
using lorv_core::config::HostId;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WorkspaceId;
using TabUuid = lorv_core::layout::machine::TabId;

enum class MachineState : std::uint8_t { Local,
                                         Linked,
                                         Connecting,
                                         Reconnecting,
                                         Failed,
                                         Unlinked };
enum class Liveness : std::uint8_t { Live,
                                     Stopped,
                                     Unknown };

inline constexpr std::uint32_t kOwnTabColour = 0x9CA3AF;

struct TabRow {
    std::string label;
    std::string path;
    std::optional<lorv_core::git::GitStatus> git;
    std::uint32_t ssh_dot = 0;
    std::uint32_t colour = kOwnTabColour;
    TabUuid tab_id;
    std::size_t index = 0;
    std::uint64_t unread = 0;
    bool titled = false;
    bool active = false;
    std::optional<lorv_core::config::cli_agent::AgentStatus> agent_status;
    std::optional<lorv_core::config::cli_agent::CLIAgent> agent;
};

struct WorkspaceFacts;

struct Row {
    std::string name;
    std::string path;
    std::string age;
    // Its tabs, through `tabs()`: a workspace other than the window's has
    // them copied out of the facts the switcher keeps of it on first use
    // (a paint looks at one workspace's tabs; a search compares the kept
    // texts without copying).
    mutable std::vector<TabRow> tab_rows;
    std::shared_ptr<const WorkspaceFacts> facts;
    // Where the copied tabs' git status is read (a workspace with a view).
    const lorv_app::terminal::view::GitStatusCache* git = nullptr;
    HostId host;
    mutable bool tabs_copied = false;
    const std::vector<TabRow>& tabs() const;
    // Whether the label or path of one of its tabs holds the query
    // (already lower-cased).
    bool tab_matches(std::size_t tab, const std::string& query) const;
    WorkspaceId workspace_id;
    std::uint64_t last_active = 0;
    std::optional<RemoteWorkspaceRow> remote_row;
    bool open = false;
    bool this_window = false;
    bool taken_over = false;
    bool remote = false;
    WorkspaceId remote_workspace_id;
    Liveness liveness = Liveness::Unknown;
};

struct Group {
    std::string machine_key;  // empty for this computer
    std::string label;
    std::string subtitle;
    std::optional<lorv_core::wire::install::InstallPhase> install_progress;
    std::optional<std::string> connection_error;
    std::optional<RemoteTarget> remote_target;
    MachineState state = MachineState::Unlinked;
    std::uint32_t attempt = 0;
    bool taken_over = false;
    bool profile_gone = false;
    std::vector<Row> rows;
};

using FlatEntry = std::pair<std::size_t, std::size_t>;

struct Layout {
    std::vector<Group> groups;
    std::vector<FlatEntry> flat;
    // The row at a flat index; none past the end.
    const Row* subject_row(std::size_t flat_index) const;
    const Group* group_at(std::size_t flat_index) const;
};

// What a confirmed workspace row opens.
struct RowRef {
    struct Remote {
        RemoteTarget target;
        RemoteWorkspaceRow row;
        bool operator==(const Remote&) const = default;
    };
    std::optional<Remote> remote;
    WorkspaceId workspace_id;
    bool running = false;
    static RowRef of(const Group& group, const Row& row);
    bool operator==(const RowRef&) const = default;
};

// The window the switcher belongs to: its workspace and its own tabs as
// rows (the caller builds them from the window's state).
struct WindowFacts {
    lorv::ui::WindowId window = 0;
    WorkspaceId workspace;
    std::vector<TabRow> own_tabs;
};

std::vector<Group> switcher_groups(App& app, const WindowFacts& window);
// Rows whose machine label, name or path, or one of whose tabs' label or
// path, contains the query (already trimmed and lower-cased); this
// window's row first, then the most recently active, then by name.
std::vector<FlatEntry> flatten(const std::vector<Group>& groups, const std::string& query);
Layout switcher_layout(App& app, const WindowFacts& window, const std::string& query);
// The indices of the row's tabs the search shows, in tab order: every tab
// when the row itself matches or no tab does.
std::vector<std::size_t> visible_tabs(const Row& row, const std::string& query);
// The search text as the model compares it: trimmed and lower-cased.
std::string normalise_query(std::string_view text);

// One step through n entries from `selection`, wrapping at both ends; a
// selection left past the end counts as the last entry.
std::size_t step_index(std::size_t n, std::size_t selection, bool forward);

// The tab rows of a workspace other than the window's own, from its
// machine's mirrored tree; empty when neither the view nor the tree is
// known.
std::vector<TabRow> tab_rows_for(App& app, const WorkspaceId& ws);

// The home directory paths of a machine are shown under.
std::optional<std::string> display_home(App& app, HostId host);

}  // namespace lorv_app::switcher
