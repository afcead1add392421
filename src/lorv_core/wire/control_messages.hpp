/*
 * Defines the typed requests, replies, errors and events of the control channel, together with the
 * tables that tie each type to its JSON form. A message is one alternative of a variant; its
 * Describe entry gives the tag and field names, and to_json() and from_json() carry it to and from
 * the JSON head of a numbered frame. Adding a message therefore takes a struct, a place in the
 * variant and a Describe entry. The C++ names may change freely, but the tags and field names are
 * shared with the peer.
 */
#pragma once
// The JSON vocabulary of the control channel: requests, replies, wire errors
// and pushed events. Every enumeration is externally tagged by its snake_case
// name (a variant without fields is a bare string). Light: the codec is
// described here and only the .cpp files include the JSON library.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/layout/machine.hpp"
#include "lorv_core/wire/file_records.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::wire::control {

using base::Result;
using layout::machine::Axis;
using layout::machine::PaneId;
using layout::machine::PaneSeed;
using layout::machine::Side;
using layout::machine::TabId;
using layout::machine::WorkspaceId;
using Bytes = std::vector<std::uint8_t>;

// --- requests -------------------------------------------------------------------

// Each of the vocabulary's three types is a class of its own over its
// variant, so that its copy, move, destructor and comparison are compiled
// once, in the codec's units (LORV_CONTROL_VARIANT_MEMBERS), not in every
// unit that passes one around. It is built, visited and compared as the
// variant is.
#define LORV_CONTROL_VARIANT_CLASS(Type)    \
    struct Type : Type##Variant {           \
        using Base = Type##Variant;         \
        using Base::Base;                   \
        using Base::operator=;              \
        Type();                             \
        Type(Base b) noexcept;              \
        Type(const Type&);                  \
        Type(Type&&) noexcept;              \
        Type& operator=(const Type&);       \
        Type& operator=(Type&&) noexcept;   \
        ~Type();                            \
        bool operator==(const Type&) const; \
    }

namespace req {
// Without fields this encodes as the bare string "ping", not as an object.
struct Ping {
    bool operator==(const Ping&) const = default;
};
// `root` is not marked required, so a request that gives `dir` alone can be decoded and leaves it
// unset.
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
// `max_bytes` is required on the wire. The default of 0 serves C++ construction, so a sender who
// does not set it sends a real 0, not "no limit given".
struct ReadFile {
    std::string path;
    std::uint64_t max_bytes = 0;
    bool operator==(const ReadFile&) const = default;
};
// All five fields are required on the wire, so a peer cannot leave out the limits and rely on the
// defaults below.
struct Search {
    std::vector<std::string> roots;
    std::string query;
    std::uint64_t limit = 0;
    std::uint64_t max_dirs = 0;
    bool show_hidden = false;
    bool operator==(const Search&) const = default;
};
// There is no field for file contents. Raw bytes on this channel have their place in the blob of a
// CONTROL_REQUEST_BLOB frame, outside the JSON.
struct WriteFile {
    std::string path;
    bool operator==(const WriteFile&) const = default;
};
// Has the same shape as WriteFile; the type, and with it the tag "create_file_new", is all that
// separates the two requests.
struct CreateFileNew {
    std::string path;
    bool operator==(const CreateFileNew&) const = default;
};
// `recursive` is required on the wire even when it is false, so the sender states its choice each
// time.
struct CreateDir {
    std::string path;
    bool recursive = false;
    bool operator==(const CreateDir&) const = default;
};
// Both members are strings, so a brace initialiser with the paths swapped still compiles; the
// order is source, then target.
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
    // Unset and 0 are different values here. The field is not marked required, so requests from a
    // peer that does not know it still decode.
    std::optional<std::uint64_t> deadline_ms;
    bool operator==(const Git&) const = default;
};
// The id is part of the request because events are framed with request id 0. GitChunk and GitEnd
// carry an id of the same type for telling streams apart.
struct GitStream {
    std::uint64_t id = 0;
    std::string cwd;
    std::vector<std::string> args;
    std::optional<std::uint64_t> deadline_ms;
    bool operator==(const GitStream&) const = default;
};
// req::Shells and reply::Shells share a name and the tag "shells". The namespaces keep the types
// apart, and the tags sit in different variants, so neither clashes.
struct Shells {
    bool operator==(const Shells&) const = default;
};
// Carries no id, unlike WatchSet and WatchClose. reply::WatchId is the reply alternative that
// holds one.
struct WatchOpen {
    std::vector<std::string> dirs;
    bool operator==(const WatchOpen&) const = default;
};
// Names a watch by id and gives a list of directories. Nothing marks a single entry as added or
// removed.
struct WatchSet {
    std::uint64_t id = 0;
    std::vector<std::string> dirs;
    bool operator==(const WatchSet&) const = default;
};
struct WatchClose {
    std::uint64_t id = 0;
    bool operator==(const WatchClose&) const = default;
};
// The id is a plain string here, whereas the layout requests further down use WorkspaceId.
struct WorkspaceAttach {
    std::string id;
    bool operator==(const WorkspaceAttach&) const = default;
};
struct WorkspaceDetach {
    std::string id;
    bool operator==(const WorkspaceDetach&) const = default;
};
// Both fields are optional, so a request naming neither is well formed. event::GuiOpen has the
// same fields and tag, but belongs to the event variant.
struct GuiOpen {
    std::optional<std::string> path;
    std::optional<WorkspaceId> workspace;
    bool operator==(const GuiOpen&) const = default;
};
struct MachineGet {
    bool operator==(const MachineGet&) const = default;
};
// Its namesake in `reply` holds the tree itself; this one holds just the id of the workspace asked
// about.
struct WorkspaceTree {
    WorkspaceId workspace;
    bool operator==(const WorkspaceTree&) const = default;
};
// `workspace` is optional here, while the rename, remove and touch requests require it.
struct WorkspaceCreate {
    std::optional<std::string> name;
    std::optional<WorkspaceId> workspace;
    bool operator==(const WorkspaceCreate&) const = default;
};
struct WorkspaceRename {
    WorkspaceId workspace;
    // Not marked required: a request without a name is valid and differs from one with the empty
    // string.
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
// The tab is given by its id and not by its position, so the request means the same tab after
// others have moved.
struct WorkspaceSetActiveTab {
    WorkspaceId workspace;
    TabId tab;
    bool operator==(const WorkspaceSetActiveTab&) const = default;
};
struct TabCreate {
    WorkspaceId workspace;
    // Unset is distinct from position 0, so a receiver can tell "no position given" from "first".
    std::optional<std::uint64_t> at;
    PaneSeed pane;
    // Optional, unlike the tab id in the requests that act on an existing tab.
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
    // An unsigned, required position: there is no negative or absent value that could stand for
    // the end of the row.
    std::uint64_t to = 0;
    bool operator==(const TabMove&) const = default;
};
struct TabSetGroup {
    WorkspaceId workspace;
    TabId tab;
    // Leaving the group out decodes as unset, which is a different value from a group named "".
    std::optional<std::string> group;
    bool operator==(const TabSetGroup&) const = default;
};
// Names the pane by workspace and pane id, without a tab. Apart from the struct's defaults for
// `axis`, `ratio` and `first`, nothing may be left out: all six fields are required on the wire.
struct PaneSplit {
    WorkspaceId workspace;
    PaneId pane = 0;
    Axis axis = Axis::Horizontal;
    float ratio = 0.5f;
    // `new` is a C++ keyword, so the member needs another name than the wire field.
    PaneSeed new_pane;  // "new" on the wire
    bool first = false;
    bool operator==(const PaneSplit&) const = default;
};
struct PaneClose {
    WorkspaceId workspace;
    PaneId pane = 0;
    bool operator==(const PaneClose&) const = default;
};
// Unlike the other pane requests this one gives no PaneId. It uses a tab and a list of Side
// values, and the list is required even when it is empty.
struct PaneSetRatio {
    WorkspaceId workspace;
    TabId tab;
    std::vector<Side> path;
    float ratio = 0.5f;
    bool operator==(const PaneSetRatio&) const = default;
};
// `pane` and `to` have the same type, so the compiler does not notice them swapped: `pane` comes
// first, then `to`.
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
    // Named to match `new_pane`. The Describe entry maps the two to "old" and "new", so renaming
    // the members does not touch the wire.
    PaneId old_pane = 0;  // "old" on the wire
    PaneSeed new_pane;    // "new" on the wire
    bool operator==(const PaneReplace&) const = default;
};
struct AgentStates {
    bool operator==(const AgentStates&) const = default;
};
// Takes a pane id alone, with no workspace, so the id has to identify the pane by itself.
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
    // Required on the wire; RouteInfo::target has the same type but is optional there.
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

// --- replies --------------------------------------------------------------------

struct PaneAgentState {
    PaneId pane_id = 0;
    // Unset is allowed while `state` is required, so a pane can be reported with a state but no
    // agent.
    std::optional<config::cli_agent::CLIAgent> agent;
    config::cli_agent::AgentSessionState state;
    bool operator==(const PaneAgentState&) const = default;
};

// `key`, `kind` and `connected` are required on the wire and `target` is not, so a record without
// a target still decodes.
struct RouteInfo {
    std::string key;
    std::string kind;
    bool connected = false;
    // What the route was opened to, for a client that opens one like it.
    std::optional<config::session::RemoteTarget> target;
    bool operator==(const RouteInfo&) const = default;
};

struct ServerStatus {
    std::uint32_t pid = 0;
    // Whole seconds. server_started() supplies the instant from which uptime is measured.
    std::uint64_t uptime_secs = 0;
    std::uint64_t panes = 0;
    // This and `protocol_version` are separate numbers for separate channels; the two must not be
    // compared with each other.
    std::uint32_t control_version = 0;
    std::uint32_t protocol_version = 0;
    // `build`, `socket` and `layout_write_error` are not marked required, so a status without them
    // still decodes. An empty string here can therefore mean that the peer did not say.
    std::string build;
    std::string socket;
    // Why machine.json could not be written, while it cannot: layout edits
    // since are held in memory only.
    std::optional<std::string> layout_write_error;
    bool operator==(const ServerStatus&) const = default;
};

namespace reply {
// Success with nothing to return. It has no fields, so a full reply of this sort is {"ok":"unit"}.
struct Unit {
    bool operator==(const Unit&) const = default;
};
struct Pong {
    bool operator==(const Pong&) const = default;
};
// Described as a newtype, so the list follows the tag directly: {"entries":[...]}, without an
// inner "entries" key.
struct Entries {
    std::vector<files::Entry> entries;
    bool operator==(const Entries&) const = default;
};
// Holds the same type as FileMeta below but has another wire shape: {"meta":M} here, against
// {"file_meta":{"meta":M}} there.
struct Meta {
    files::Meta meta;
    bool operator==(const Meta&) const = default;
};
// The value follows the tag directly, so a positive answer reads {"ok":{"bool":true}}.
struct Bool {
    bool value = false;
    bool operator==(const Bool&) const = default;
};
struct Path {
    std::string path;
    bool operator==(const Path&) const = default;
};
// An unset path is still a successful reply. "Nothing found" thus differs from a failure, which
// travels as a WireError.
struct OptPath {
    std::optional<std::string> path;
    bool operator==(const OptPath&) const = default;
};
// A record with a named field, not a newtype, so the metadata sits one level deeper than in Meta.
struct FileMeta {
    files::Meta meta;
    bool operator==(const FileMeta&) const = default;
};
struct Hits {
    std::vector<files::SearchHit> hits;
    bool operator==(const Hits&) const = default;
};
struct Output {
    files::Output output;
    bool operator==(const Output&) const = default;
};
// The number follows the tag directly: {"watch_id":7}. It has the type that WatchSet, WatchClose
// and the watch events carry as `id`.
struct WatchId {
    std::uint64_t id = 0;
    bool operator==(const WatchId&) const = default;
};
struct Shells {
    config::shells::ShellInventory shells;
    bool operator==(const Shells&) const = default;
};
// The field is optional, so an attach that displaced nobody is the same reply with it unset.
struct Attached {
    std::optional<std::string> took_over_from;
    bool operator==(const Attached&) const = default;
};
struct MachineTree {
    layout::machine::Box<layout::machine::Machine> tree;
    // Compares the trees and not the boxes, so equal trees in separate boxes make equal replies.
    // Both boxes must hold a tree. WorkspaceTree and TabTree below do the same.
    bool operator==(const MachineTree& o) const { return *tree == *o.tree; }
};
struct WorkspaceTree {
    layout::machine::Box<layout::machine::Workspace> tree;
    bool operator==(const WorkspaceTree& o) const { return *tree == *o.tree; }
};
struct TabTree {
    layout::machine::Box<layout::machine::Tab> tree;
    bool operator==(const TabTree& o) const { return *tree == *o.tree; }
};
// A bare list of ids on the wire. An empty list is a valid reply.
struct Panes {
    std::vector<PaneId> panes;
    bool operator==(const Panes&) const = default;
};
// The wire shows the list directly under "agent_states"; the member name `states` does not appear
// there.
struct AgentStates {
    std::vector<PaneAgentState> states;
    bool operator==(const AgentStates&) const = default;
};
struct PaneProcs {
    protocol::PaneProcs procs;
    bool operator==(const PaneProcs&) const = default;
};
struct Routes {
    std::vector<RouteInfo> routes;
    bool operator==(const Routes&) const = default;
};
struct Status {
    ServerStatus status;
    bool operator==(const Status&) const = default;
};
}  // namespace reply

using ReplyOk = std::variant<reply::Unit, reply::Pong, reply::Entries, reply::Meta, reply::Bool, reply::Path,
                             reply::OptPath, reply::FileMeta, reply::Hits, reply::Output, reply::WatchId,
                             reply::Shells, reply::Attached, reply::MachineTree, reply::WorkspaceTree, reply::TabTree,
                             reply::Panes, reply::AgentStates, reply::PaneProcs, reply::Routes, reply::Status>;

// --- wire errors ----------------------------------------------------------------

enum class WireErrorKind : std::uint8_t {
    // The wire carries names from EnumNames and not these numbers, so the order here may change. A
    // new kind needs its name there and a case in into_io(), plus one in from_io() if a local kind
    // maps to it.
    NotFound,
    PermissionDenied,
    AlreadyExists,
    InvalidInput,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    FileTooLarge,
    // Has no local counterpart: into_io() turns it into NotFound, and from_io() does not produce
    // it.
    GitUnavailable,
    TimedOut,
    // Also stands for a broken pipe and an unexpected end of input, which from_io() folds into it.
    ConnectionReset,
    // The fallback for local kinds without a wire name; the message then carries the detail.
    Other,
};

// Both fields are required on the wire. from_io() and into_io() are not exact inverses, since
// several local kinds share one wire kind.
struct WireError {
    WireErrorKind kind = WireErrorKind::Other;
    std::string msg;

    // The wire form of a local error: its kind mapped, its own message.
    static WireError from_io(const base::Error& error);
    // Back into an error of the kind a local operation would have given.
    base::Error into_io() &&;
    bool operator==(const WireError&) const = default;
};

// Wrapping the success value in a type of its own gives the outer variant an alternative to tag
// with "ok". The tags nest: a Pong travels as {"ok":"pong"} and a watch id of 7 as
// {"ok":{"watch_id":7}}.
struct ReplyOkBody {
    ReplyOk value;
    bool operator==(const ReplyOkBody&) const = default;
};
// The failure side, for example {"err":{"kind":"not_found","msg":"gone"}}.
struct ReplyErrBody {
    WireError value;
    bool operator==(const ReplyErrBody&) const = default;
};
// {"ok": <ReplyOk>} or {"err": <WireError>}.
using ControlReplyVariant = std::variant<ReplyOkBody, ReplyErrBody>;
// The answer to a request.
LORV_CONTROL_VARIANT_CLASS(ControlReply);

// --- events ---------------------------------------------------------------------

// A JSON value passed through unchanged, kept as its compact text so that
// this header stays light.
struct RawJson {
    // The default is itself valid JSON, so a RawJson nobody filled still encodes as null. Code
    // that sets the text must keep it parseable, because writing parses it again.
    std::string text = "null";
    // Compares text, not meaning: "{}" and "{ }" differ. Values that came through the codec have
    // been dumped the same way, so spacing does not separate them.
    bool operator==(const RawJson&) const = default;
};

namespace event {
// The id tells which watch the paths belong to, since the frame's request id is 0 for all events.
struct Watch {
    std::uint64_t id = 0;
    std::vector<std::string> paths;
    bool operator==(const Watch&) const = default;
};
// Names the watch but no paths, so a receiver cannot learn from it what changed.
struct WatchOverflow {
    std::uint64_t id = 0;
    bool operator==(const WatchOverflow&) const = default;
};
struct GitChunk {
    std::uint64_t id = 0;
    // Raw bytes, not necessarily text; std::string serves as the container. On the wire they are
    // base64, which turns each 3 bytes into 4 characters, so a chunk takes about a third more room
    // there.
    std::string bytes;
    bool operator==(const GitChunk&) const = default;
};
// Carries the id without any output, so a stream that produced nothing can still be closed.
struct GitEnd {
    std::uint64_t id = 0;
    // Unset means no exit code is given, which is different from code 0. `failed` is a required
    // field of its own, so a reader need not infer failure from the code.
    std::optional<std::int32_t> code;
    bool failed = false;
    bool operator==(const GitEnd&) const = default;
};
struct PaneExited {
    std::uint64_t pane_id = 0;
    // Signed and optional: negative codes fit, and an exit without a code leaves it unset.
    std::optional<std::int32_t> code;
    bool operator==(const PaneExited&) const = default;
};
struct AgentStatus {
    std::uint64_t pane_id = 0;
    // Held as text in memory but embedded as a JSON value on the wire, so the receiver finds an
    // object there and not a quoted string.
    RawJson json;
    bool operator==(const AgentStatus&) const = default;
};
// Both members are strings and both are required; the workspace comes first, then who took it.
struct Preempted {
    std::string workspace;
    std::string by;
    bool operator==(const Preempted&) const = default;
};
// The same two optional fields as the request of that name. A receiver has to cope with neither
// being set.
struct GuiOpen {
    std::optional<std::string> path;
    std::optional<WorkspaceId> workspace;
    bool operator==(const GuiOpen&) const = default;
};
struct Layout {
    std::string workspace;
    // Carries a change and not the whole tree, so a receiver needs the earlier state to apply it
    // to.
    layout::machine::LayoutDelta delta;
    bool operator==(const Layout&) const = default;
};
// Has no fields and names no workspace, so it travels as the bare string "layout_resync".
struct LayoutResync {
    bool operator==(const LayoutResync&) const = default;
};
}  // namespace event

using ControlEventVariant = std::variant<event::Watch, event::WatchOverflow, event::GitChunk, event::GitEnd,
                                         event::PaneExited, event::AgentStatus, event::Preempted, event::GuiOpen,
                                         event::Layout, event::LayoutResync>;
// What the server tells a subscriber unasked.
LORV_CONTROL_VARIANT_CLASS(ControlEvent);

// --- JSON and debug forms -------------------------------------------------------

Result<Bytes> to_json(const ControlRequest& r);
// Includes the outer "ok" or "err" tag, so the result is the complete JSON head of a response
// frame. A blob is not part of it.
Result<Bytes> to_json(const ControlReply& r);
Result<Bytes> to_json(const ControlEvent& e);
// The general template is declared without a body; the three specialisations below are the
// supported types. They are declared here so that callers use them and do not try to instantiate
// the general form.
template <class T>
Result<T> from_json(std::span<const std::uint8_t> head);
template <>
Result<ControlRequest> from_json<ControlRequest>(std::span<const std::uint8_t> head);
template <>
Result<ControlReply> from_json<ControlReply>(std::span<const std::uint8_t> head);
template <>
Result<ControlEvent> from_json<ControlEvent>(std::span<const std::uint8_t> head);

// Log and error renderings: the variant name, then its fields by name.
std::string debug(const ControlRequest& r);
// The overload for ControlReply calls this one for the success case and puts "Ok(" and ")" around
// the result.
std::string debug(const ReplyOk& r);
std::string debug(const ControlReply& r);
std::string debug(const WireError& e);
std::string debug(const ControlEvent& e);

// Gives the tag from the Describe entry, such as "read_dir" for a ReadDir, without encoding the
// request.
std::string_view wire_name(const ControlRequest& r);
std::string_view wire_name(const ReplyOk& r);

}  // namespace lorv_core::wire::control

// --- codec descriptions -----------------------------------------------------------

namespace lorv_core::base::json {

// Describes a message with named fields. The field arguments are expanded inside the
// specialisation, which is why they can write &T::path: T is the message type there. Without field
// arguments the tuple is empty, and the message becomes a bare string. `name` is the C++ type
// name, `tag` the one the peer sees.
#define LORV_CONTROL_ALT(NS, Type, Tag, ...)                         \
    template <>                                                      \
    struct Describe<lorv_core::wire::control::NS::Type> {            \
        using T = lorv_core::wire::control::NS::Type;                \
        static constexpr std::string_view name = #Type;              \
        static constexpr std::string_view tag = Tag;                 \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
    };
// Describes a wrapper around one value. `newtype` makes that value follow the tag directly, so the
// placeholder field name "0" does not show in the JSON. The type is given in full, so this form
// also serves types outside `req`, `reply` and `event`.
#define LORV_CONTROL_NEWTYPE_OF(Full, Name, Tag, Member)                        \
    template <>                                                                 \
    struct Describe<Full> {                                                     \
        using T = Full;                                                         \
        static constexpr std::string_view name = Name;                          \
        static constexpr std::string_view tag = Tag;                            \
        static constexpr bool newtype = true;                                   \
        static constexpr auto fields = std::make_tuple(field("0", &T::Member)); \
    };
// Short form for types in a nested namespace; it builds the full type name and takes the C++ name
// as text.
#define LORV_CONTROL_NEWTYPE(NS, Type, Tag, Member) \
    LORV_CONTROL_NEWTYPE_OF(lorv_core::wire::control::NS::Type, #Type, Tag, Member)

// One entry per request alternative. A field with required() must be present when decoding; the
// others may be missing and keep the struct's default. For example, {"read_dir":{"dir":"/tmp"}}
// decodes with `root` unset, but without "dir" it is an error. Making a field required, or adding
// a new required one, shuts out peers that do not send it.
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
    // The variant itself has neither tag nor fields; its alternatives bring their own.
    static constexpr std::string_view name = "ControlRequest";
};

template <>
struct Describe<lorv_core::wire::control::PaneAgentState> {
    using T = lorv_core::wire::control::PaneAgentState;
    static constexpr std::string_view name = "PaneAgentState";
    // `agent` is the one field that may be missing, which matches its optional type.
    static constexpr auto fields = std::make_tuple(field("pane_id", &T::pane_id).required(), field("agent", &T::agent),
                                                   field("state", &T::state).required());
};

template <>
struct Describe<lorv_core::wire::control::RouteInfo> {
    using T = lorv_core::wire::control::RouteInfo;
    static constexpr std::string_view name = "RouteInfo";
    // `target` is left optional so that a route can be reported without it.
    static constexpr auto fields = std::make_tuple(field("key", &T::key).required(), field("kind", &T::kind).required(),
                                                   field("connected", &T::connected).required(),
                                                   field("target", &T::target));
};

template <>
struct Describe<lorv_core::wire::control::ServerStatus> {
    using T = lorv_core::wire::control::ServerStatus;
    static constexpr std::string_view name = "ServerStatus";
    // The numbers are required, while the three text fields at the end are not.
    static constexpr auto fields = std::make_tuple(
        field("pid", &T::pid).required(), field("uptime_secs", &T::uptime_secs).required(),
        field("panes", &T::panes).required(), field("control_version", &T::control_version).required(),
        field("protocol_version", &T::protocol_version).required(), field("build", &T::build),
        field("socket", &T::socket), field("layout_write_error", &T::layout_write_error));
};

// The three tree payloads are boxed; the box does not show on the wire.
template <class T>
struct Codec<lorv_core::layout::machine::Box<T>>;

// The choice of macro fixes the JSON shape. NEWTYPE puts the value right under the tag, ALT wraps
// named fields in an object, so switching a reply from one to the other changes the wire format
// even if the struct stays as it is. FileMeta and Attached are the two ALT entries with a field.
LORV_CONTROL_ALT(reply, Unit, "unit")
LORV_CONTROL_ALT(reply, Pong, "pong")
LORV_CONTROL_NEWTYPE(reply, Entries, "entries", entries)
LORV_CONTROL_NEWTYPE(reply, Meta, "meta", meta)
LORV_CONTROL_NEWTYPE(reply, Bool, "bool", value)
LORV_CONTROL_NEWTYPE(reply, Path, "path", path)
LORV_CONTROL_NEWTYPE(reply, OptPath, "opt_path", path)
LORV_CONTROL_ALT(reply, FileMeta, "file_meta", field("meta", &T::meta).required())
LORV_CONTROL_NEWTYPE(reply, Hits, "hits", hits)
LORV_CONTROL_NEWTYPE(reply, Output, "output", output)
LORV_CONTROL_NEWTYPE(reply, WatchId, "watch_id", id)
LORV_CONTROL_NEWTYPE(reply, Shells, "shells", shells)
LORV_CONTROL_ALT(reply, Attached, "attached", field("took_over_from", &T::took_over_from))
LORV_CONTROL_NEWTYPE(reply, MachineTree, "machine_tree", tree)
LORV_CONTROL_NEWTYPE(reply, WorkspaceTree, "workspace_tree", tree)
LORV_CONTROL_NEWTYPE(reply, TabTree, "tab_tree", tree)
LORV_CONTROL_NEWTYPE(reply, Panes, "panes", panes)
LORV_CONTROL_NEWTYPE(reply, AgentStates, "agent_states", states)
LORV_CONTROL_NEWTYPE(reply, PaneProcs, "pane_procs", procs)
LORV_CONTROL_NEWTYPE(reply, Routes, "routes", routes)
LORV_CONTROL_NEWTYPE(reply, Status, "status", status)

template <>
struct Describe<lorv_core::wire::control::ReplyOk> {
    static constexpr std::string_view name = "ReplyOk";
};

template <>
struct EnumNames<lorv_core::wire::control::WireErrorKind> {
    using E = lorv_core::wire::control::WireErrorKind;
    static constexpr std::string_view name = "WireErrorKind";
    // The size is written out: a thirteenth entry without raising it does not compile. Raising it
    // without adding an entry does compile and leaves a NotFound pair with an empty name.
    static constexpr std::array<std::pair<E, std::string_view>, 12> values{{
        {E::NotFound, "not_found"},
        {E::PermissionDenied, "permission_denied"},
        {E::AlreadyExists, "already_exists"},
        {E::InvalidInput, "invalid_input"},
        {E::NotADirectory, "not_a_directory"},
        {E::IsADirectory, "is_a_directory"},
        {E::DirectoryNotEmpty, "directory_not_empty"},
        {E::FileTooLarge, "file_too_large"},
        {E::GitUnavailable, "git_unavailable"},
        {E::TimedOut, "timed_out"},
        {E::ConnectionReset, "connection_reset"},
        {E::Other, "other"},
    }};
};

template <>
struct Describe<lorv_core::wire::control::WireError> {
    using T = lorv_core::wire::control::WireError;
    static constexpr std::string_view name = "WireError";
    // An error without a message is refused, so a sender has to include "msg" even if it is empty.
    static constexpr auto fields = std::make_tuple(field("kind", &T::kind).required(), field("msg", &T::msg).required());
};

// These two supply the "ok" and "err" tags of the outer layer. They use the full form because the
// bodies live directly in the `control` namespace.
LORV_CONTROL_NEWTYPE_OF(lorv_core::wire::control::ReplyOkBody, "Ok", "ok", value)
LORV_CONTROL_NEWTYPE_OF(lorv_core::wire::control::ReplyErrBody, "Err", "err", value)

template <>
struct Describe<lorv_core::wire::control::ControlReply> {
    static constexpr std::string_view name = "ControlReply";
};

// RawJson needs its own codec because describing `text` as an ordinary field would send it as a
// quoted string inside an object.
template <>
struct Codec<lorv_core::wire::control::RawJson> {
    static Result<lorv_core::wire::control::RawJson> read(const Value& v);
    static Value write(const lorv_core::wire::control::RawJson& r);
};

// GitChunk is left out of this list and described by hand below, since its bytes need conversion.
// The two GitEnd and PaneExited codes are optional, so an event without one decodes.
LORV_CONTROL_ALT(event, Watch, "watch", field("id", &T::id).required(), field("paths", &T::paths).required())
LORV_CONTROL_ALT(event, WatchOverflow, "watch_overflow", field("id", &T::id).required())
LORV_CONTROL_ALT(event, GitEnd, "git_end", field("id", &T::id).required(), field("code", &T::code),
                 field("failed", &T::failed).required())
LORV_CONTROL_ALT(event, PaneExited, "pane_exited", field("pane_id", &T::pane_id).required(), field("code", &T::code))
LORV_CONTROL_ALT(event, AgentStatus, "agent_status", field("pane_id", &T::pane_id).required(),
                 field("json", &T::json).required())
LORV_CONTROL_ALT(event, Preempted, "preempted", field("workspace", &T::workspace).required(),
                 field("by", &T::by).required())
LORV_CONTROL_ALT(event, GuiOpen, "gui_open", field("path", &T::path), field("workspace", &T::workspace))
LORV_CONTROL_ALT(event, Layout, "layout", field("workspace", &T::workspace).required(),
                 field("delta", &T::delta).required())
LORV_CONTROL_ALT(event, LayoutResync, "layout_resync")

// `bytes` is padded standard base64 text, so the record has a codec of its own.
template <>
struct Describe<lorv_core::wire::control::event::GitChunk> {
    using T = lorv_core::wire::control::event::GitChunk;
    static constexpr std::string_view name = "GitChunk";
    // The event variant still needs the tag to find this alternative, even though the contents go
    // through a separate codec.
    static constexpr std::string_view tag = "git_chunk";
    // The field names are repeated as literals in the codec's read() and write(), so a rename has
    // to be made in both places.
    static constexpr auto fields = std::make_tuple(field("id", &T::id).required(), field("bytes", &T::bytes).required());
};
// Must be visible wherever the event variant is encoded or decoded; otherwise the general codec
// would treat `bytes` as plain text.
template <>
struct Codec<lorv_core::wire::control::event::GitChunk> {
    static Result<lorv_core::wire::control::event::GitChunk> read(const Value& v);
    static Value write(const lorv_core::wire::control::event::GitChunk& c);
};

template <>
struct Describe<lorv_core::wire::control::ControlEvent> {
    static constexpr std::string_view name = "ControlEvent";
};

#undef LORV_CONTROL_ALT
#undef LORV_CONTROL_NEWTYPE
#undef LORV_CONTROL_NEWTYPE_OF

}  // namespace lorv_core::base::json
