#pragma once
// The requests of the control channel and their JSON form.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/config/views.hpp"
#include "lorv_core/wire/control_common.hpp"

namespace lorv_core::wire::control {

namespace req {
struct Ping {
    bool operator==(const Ping&) const = default;
};
struct ReadDir {
    std::string dir;
    std::optional<std::string> root;
    bool operator==(const ReadDir&) const = default;
};
struct Stat {
    std::string path;
    bool operator==(const Stat&) const = default;
};
struct Exists {
    std::string path;
    bool operator==(const Exists&) const = default;
};
struct Canonicalize {
    std::string path;
    bool operator==(const Canonicalize&) const = default;
};
struct ReadFile {
    std::string path;
    std::uint64_t max_bytes = 0;
    bool operator==(const ReadFile&) const = default;
};
struct Search {
    std::vector<std::string> roots;
    std::string query;
    std::uint64_t limit = 0;
    std::uint64_t max_dirs = 0;
    bool show_hidden = false;
    bool operator==(const Search&) const = default;
};
struct WriteFile {
    std::string path;
    bool operator==(const WriteFile&) const = default;
};
struct CreateFileNew {
    std::string path;
    bool operator==(const CreateFileNew&) const = default;
};
struct CreateDir {
    std::string path;
    bool recursive = false;
    bool operator==(const CreateDir&) const = default;
};
struct Rename {
    std::string from;
    std::string to;
    bool operator==(const Rename&) const = default;
};
struct Remove {
    std::string path;
    bool recursive = false;
    bool operator==(const Remove&) const = default;
};
struct RepoRoot {
    std::string path;
    bool operator==(const RepoRoot&) const = default;
};
// A read's deadline travels with it, so that the far server ends the git
// it started when the asker stops waiting (an older server ignores it).
struct Git {
    std::string cwd;
    std::vector<std::string> args;
    std::optional<std::uint64_t> deadline_ms;
    bool operator==(const Git&) const = default;
};
struct GitStream {
    std::uint64_t id = 0;
    std::string cwd;
    std::vector<std::string> args;
    std::optional<std::uint64_t> deadline_ms;
    bool operator==(const GitStream&) const = default;
};
struct Shells {
    bool operator==(const Shells&) const = default;
};
struct WatchOpen {
    std::vector<std::string> dirs;
    bool operator==(const WatchOpen&) const = default;
};
struct WatchSet {
    std::uint64_t id = 0;
    std::vector<std::string> dirs;
    bool operator==(const WatchSet&) const = default;
};
struct WatchClose {
    std::uint64_t id = 0;
    bool operator==(const WatchClose&) const = default;
};
struct WorkspaceAttach {
    std::string id;
    bool operator==(const WorkspaceAttach&) const = default;
};
struct WorkspaceDetach {
    std::string id;
    bool operator==(const WorkspaceDetach&) const = default;
};
struct GuiOpen {
    std::optional<std::string> path;
    std::optional<WorkspaceId> workspace;
    bool operator==(const GuiOpen&) const = default;
};
struct MachineGet {
    bool operator==(const MachineGet&) const = default;
};
struct WorkspaceTree {
    WorkspaceId workspace;
    bool operator==(const WorkspaceTree&) const = default;
};
struct WorkspaceCreate {
    std::optional<std::string> name;
    std::optional<WorkspaceId> workspace;
    bool operator==(const WorkspaceCreate&) const = default;
};
struct WorkspaceRename {
    WorkspaceId workspace;
    std::optional<std::string> name;
    bool operator==(const WorkspaceRename&) const = default;
};
struct WorkspaceRemove {
    WorkspaceId workspace;
    bool operator==(const WorkspaceRemove&) const = default;
};
struct WorkspaceTouch {
    WorkspaceId workspace;
    bool operator==(const WorkspaceTouch&) const = default;
};
struct WorkspaceSetActiveTab {
    WorkspaceId workspace;
    TabId tab;
    bool operator==(const WorkspaceSetActiveTab&) const = default;
};
struct TabCreate {
    WorkspaceId workspace;
    std::optional<std::uint64_t> at;
    PaneSeed pane;
    std::optional<TabId> tab;
    bool operator==(const TabCreate&) const = default;
};
struct TabClose {
    WorkspaceId workspace;
    TabId tab;
    bool operator==(const TabClose&) const = default;
};
struct TabRename {
    WorkspaceId workspace;
    TabId tab;
    std::optional<std::string> name;
    bool operator==(const TabRename&) const = default;
};
struct TabMove {
    WorkspaceId workspace;
    TabId tab;
    std::uint64_t to = 0;
    bool operator==(const TabMove&) const = default;
};
struct TabSetGroup {
    WorkspaceId workspace;
    TabId tab;
    std::optional<std::string> group;
    bool operator==(const TabSetGroup&) const = default;
};
struct PaneSplit {
    WorkspaceId workspace;
    PaneId pane = 0;
    Axis axis = Axis::Horizontal;
    float ratio = 0.5f;
    PaneSeed new_pane;  // "new" on the wire
    bool first = false;
    bool operator==(const PaneSplit&) const = default;
};
struct PaneClose {
    WorkspaceId workspace;
    PaneId pane = 0;
    bool operator==(const PaneClose&) const = default;
};
struct PaneSetRatio {
    WorkspaceId workspace;
    TabId tab;
    std::vector<Side> path;
    float ratio = 0.5f;
    bool operator==(const PaneSetRatio&) const = default;
};
struct PaneMove {
    WorkspaceId workspace;
    PaneId pane = 0;
    PaneId to = 0;
    Axis axis = Axis::Horizontal;
    bool first = false;
    bool operator==(const PaneMove&) const = default;
};
struct PaneReplace {
    WorkspaceId workspace;
    PaneId old_pane = 0;  // "old" on the wire
    PaneSeed new_pane;    // "new" on the wire
    bool operator==(const PaneReplace&) const = default;
};
struct AgentStates {
    bool operator==(const AgentStates&) const = default;
};
struct PaneProcs {
    PaneId pane_id = 0;
    bool operator==(const PaneProcs&) const = default;
};
struct Routes {
    bool operator==(const Routes&) const = default;
};
struct Status {
    bool operator==(const Status&) const = default;
};
// Has the server open (or keep) a control route of its own to the machine
// for a while, so that routes to it find the machine linked.
struct MachineConnect {
    config::session::RemoteTarget target;
    bool operator==(const MachineConnect&) const = default;
};
}  // namespace req

using ControlRequestVariant =
    std::variant<req::Ping, req::ReadDir, req::Stat, req::Exists, req::Canonicalize, req::ReadFile, req::Search,
                 req::WriteFile, req::CreateFileNew, req::CreateDir, req::Rename, req::Remove, req::RepoRoot, req::Git,
                 req::GitStream, req::Shells, req::WatchOpen, req::WatchSet, req::WatchClose, req::WorkspaceAttach,
                 req::WorkspaceDetach, req::GuiOpen, req::MachineGet, req::WorkspaceTree, req::WorkspaceCreate,
                 req::WorkspaceRename, req::WorkspaceRemove, req::WorkspaceTouch, req::WorkspaceSetActiveTab,
                 req::TabCreate, req::TabClose, req::TabRename, req::TabMove, req::TabSetGroup, req::PaneSplit,
                 req::PaneClose, req::PaneSetRatio, req::PaneMove, req::PaneReplace, req::AgentStates, req::PaneProcs,
                 req::Routes, req::Status, req::MachineConnect>;
// A request of the control channel.
LORV_CONTROL_VARIANT_CLASS(ControlRequest);

Result<Bytes> to_json(const ControlRequest& r);
template <>
Result<ControlRequest> from_json<ControlRequest>(std::span<const std::uint8_t> head);
// Log and error renderings: the variant name, then its fields by name.
std::string debug(const ControlRequest& r);
std::string_view wire_name(const ControlRequest& r);

}  // namespace lorv_core::wire::control

namespace lorv_core::base::json {

LORV_CONTROL_ALT(req, Ping, "ping")
LORV_CONTROL_ALT(req, ReadDir, "read_dir", field("dir", &T::dir).required(), field("root", &T::root))
LORV_CONTROL_ALT(req, Stat, "stat", field("path", &T::path).required())
LORV_CONTROL_ALT(req, Exists, "exists", field("path", &T::path).required())
LORV_CONTROL_ALT(req, Canonicalize, "canonicalize", field("path", &T::path).required())
LORV_CONTROL_ALT(req, ReadFile, "read_file", field("path", &T::path).required(),
                 field("max_bytes", &T::max_bytes).required())
LORV_CONTROL_ALT(req, Search, "search", field("roots", &T::roots).required(), field("query", &T::query).required(),
                 field("limit", &T::limit).required(), field("max_dirs", &T::max_dirs).required(),
                 field("show_hidden", &T::show_hidden).required())
LORV_CONTROL_ALT(req, WriteFile, "write_file", field("path", &T::path).required())
LORV_CONTROL_ALT(req, CreateFileNew, "create_file_new", field("path", &T::path).required())
LORV_CONTROL_ALT(req, CreateDir, "create_dir", field("path", &T::path).required(),
                 field("recursive", &T::recursive).required())
LORV_CONTROL_ALT(req, Rename, "rename", field("from", &T::from).required(), field("to", &T::to).required())
LORV_CONTROL_ALT(req, Remove, "remove", field("path", &T::path).required(),
                 field("recursive", &T::recursive).required())
LORV_CONTROL_ALT(req, RepoRoot, "repo_root", field("path", &T::path).required())
LORV_CONTROL_ALT(req, Git, "git", field("cwd", &T::cwd).required(), field("args", &T::args).required(),
                 field("deadline_ms", &T::deadline_ms))
LORV_CONTROL_ALT(req, GitStream, "git_stream", field("id", &T::id).required(), field("cwd", &T::cwd).required(),
                 field("args", &T::args).required(), field("deadline_ms", &T::deadline_ms))
LORV_CONTROL_ALT(req, Shells, "shells")
LORV_CONTROL_ALT(req, WatchOpen, "watch_open", field("dirs", &T::dirs).required())
LORV_CONTROL_ALT(req, WatchSet, "watch_set", field("id", &T::id).required(), field("dirs", &T::dirs).required())
LORV_CONTROL_ALT(req, WatchClose, "watch_close", field("id", &T::id).required())
LORV_CONTROL_ALT(req, WorkspaceAttach, "workspace_attach", field("id", &T::id).required())
LORV_CONTROL_ALT(req, WorkspaceDetach, "workspace_detach", field("id", &T::id).required())
LORV_CONTROL_ALT(req, GuiOpen, "gui_open", field("path", &T::path), field("workspace", &T::workspace))
LORV_CONTROL_ALT(req, MachineGet, "machine_get")
LORV_CONTROL_ALT(req, WorkspaceTree, "workspace_tree", field("workspace", &T::workspace).required())
LORV_CONTROL_ALT(req, WorkspaceCreate, "workspace_create", field("name", &T::name), field("workspace", &T::workspace))
LORV_CONTROL_ALT(req, WorkspaceRename, "workspace_rename", field("workspace", &T::workspace).required(),
                 field("name", &T::name))
LORV_CONTROL_ALT(req, WorkspaceRemove, "workspace_remove", field("workspace", &T::workspace).required())
LORV_CONTROL_ALT(req, WorkspaceTouch, "workspace_touch", field("workspace", &T::workspace).required())
LORV_CONTROL_ALT(req, WorkspaceSetActiveTab, "workspace_set_active_tab", field("workspace", &T::workspace).required(),
                 field("tab", &T::tab).required())
LORV_CONTROL_ALT(req, TabCreate, "tab_create", field("workspace", &T::workspace).required(), field("at", &T::at),
                 field("pane", &T::pane).required(), field("tab", &T::tab))
LORV_CONTROL_ALT(req, TabClose, "tab_close", field("workspace", &T::workspace).required(),
                 field("tab", &T::tab).required())
LORV_CONTROL_ALT(req, TabRename, "tab_rename", field("workspace", &T::workspace).required(),
                 field("tab", &T::tab).required(), field("name", &T::name))
LORV_CONTROL_ALT(req, TabMove, "tab_move", field("workspace", &T::workspace).required(),
                 field("tab", &T::tab).required(), field("to", &T::to).required())
LORV_CONTROL_ALT(req, TabSetGroup, "tab_set_group", field("workspace", &T::workspace).required(),
                 field("tab", &T::tab).required(), field("group", &T::group))
LORV_CONTROL_ALT(req, PaneSplit, "pane_split", field("workspace", &T::workspace).required(),
                 field("pane", &T::pane).required(), field("axis", &T::axis).required(),
                 field("ratio", &T::ratio).required(), field("new", &T::new_pane).required(),
                 field("first", &T::first).required())
LORV_CONTROL_ALT(req, PaneClose, "pane_close", field("workspace", &T::workspace).required(),
                 field("pane", &T::pane).required())
LORV_CONTROL_ALT(req, PaneSetRatio, "pane_set_ratio", field("workspace", &T::workspace).required(),
                 field("tab", &T::tab).required(), field("path", &T::path).required(),
                 field("ratio", &T::ratio).required())
LORV_CONTROL_ALT(req, PaneMove, "pane_move", field("workspace", &T::workspace).required(),
                 field("pane", &T::pane).required(), field("to", &T::to).required(),
                 field("axis", &T::axis).required(), field("first", &T::first).required())
LORV_CONTROL_ALT(req, PaneReplace, "pane_replace", field("workspace", &T::workspace).required(),
                 field("old", &T::old_pane).required(), field("new", &T::new_pane).required())
LORV_CONTROL_ALT(req, AgentStates, "agent_states")
LORV_CONTROL_ALT(req, PaneProcs, "pane_procs", field("pane_id", &T::pane_id).required())
LORV_CONTROL_ALT(req, Routes, "routes")
LORV_CONTROL_ALT(req, Status, "status")
LORV_CONTROL_ALT(req, MachineConnect, "machine_connect", field("target", &T::target).required())

template <>
struct Describe<lorv_core::wire::control::ControlRequest> {
    static constexpr std::string_view name = "ControlRequest";
};

}  // namespace lorv_core::base::json
