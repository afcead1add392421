/*
 * Models what the control channel answers and describes each answer for the JSON codec. A reply is
 * a two-way variant: a success body wrapping one of the payload structs in `reply`, or an error
 * body wrapping a kind and a message. Every payload is its own type, so the type held by the
 * variant picks the tag that goes on the wire. The descriptions in the second namespace tie those
 * types to their tags and fields. A new payload therefore needs its struct, a place in
 * ReplyOkVariant and a description with its tag.
 */
#pragma once
// The replies of the control channel, its wire errors and their JSON form.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/config/shells.hpp"
#include "lorv_core/wire/control_common.hpp"
#include "lorv_core/wire/control_records.hpp"
#include "lorv_core/wire/file_records.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::wire::control {

namespace reply {
// Carries nothing, so two of them always compare equal; only its type and tag tell it from Pong,
// which is just as empty. As first alternative it is also what a default-constructed
// ReplyOkVariant holds.
struct Unit {
    bool operator==(const Unit&) const = default;
};
struct Pong {
    bool operator==(const Pong&) const = default;
};
struct Entries {
    std::vector<files::Entry> entries;
    bool operator==(const Entries&) const = default;
};
struct Meta {
    files::Meta meta;
    bool operator==(const Meta&) const = default;
};
struct Bool {
    bool value = false;
    bool operator==(const Bool&) const = default;
};
struct Path {
    std::string path;
    bool operator==(const Path&) const = default;
};
// Unlike Path, this can say that there is no path, which is distinct from a path that is an empty
// string.
struct OptPath {
    std::optional<std::string> path;
    bool operator==(const OptPath&) const = default;
};
// Holds the same payload type as Meta, but is a separate alternative with its own tag and a named
// field, so the two must be told apart by type and not by content.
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
struct WatchId {
    std::uint64_t id = 0;
    bool operator==(const WatchId&) const = default;
};
struct Shells {
    config::shells::ShellInventory shells;
    bool operator==(const Shells&) const = default;
};
// An empty value names nobody, and the field is not marked required in its description.
struct Attached {
    std::optional<std::string> took_over_from;
    bool operator==(const Attached&) const = default;
};
struct MachineTree {
    layout::machine::Box<layout::machine::Machine> tree;
    // Compares the trees inside the boxes, so two replies that each hold their own copy of an
    // equal tree are equal. Both boxes are dereferenced and must hold a tree.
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
struct Panes {
    std::vector<PaneId> panes;
    // Order counts, as vectors compare element by element: panes 1, 2 differ from panes 2, 1.
    bool operator==(const Panes&) const = default;
};
struct AgentStates {
    std::vector<PaneAgentState> states;
    bool operator==(const AgentStates&) const = default;
};
struct PaneProcs {
    // The qualifier is needed: inside this struct the bare name PaneProcs means the struct itself.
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

using ReplyOkVariant = std::variant<reply::Unit, reply::Pong, reply::Entries, reply::Meta, reply::Bool, reply::Path,
                                    reply::OptPath, reply::FileMeta, reply::Hits, reply::Output, reply::WatchId,
                                    reply::Shells, reply::Attached, reply::MachineTree, reply::WorkspaceTree, reply::TabTree,
                                    reply::Panes, reply::AgentStates, reply::PaneProcs, reply::Routes, reply::Status>;
// What a request that succeeded answers.
LORV_CONTROL_VARIANT_CLASS(ReplyOk);

// --- wire errors ----------------------------------------------------------------

enum class WireErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    InvalidInput,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    FileTooLarge,
    GitUnavailable,
    TimedOut,
    ConnectionReset,
    // The fallback, and the kind a WireError has until one is set.
    Other,
};

struct WireError {
    WireErrorKind kind = WireErrorKind::Other;
    std::string msg;

    // The wire form of a local error: its kind mapped, its own message.
    static WireError from_io(const base::Error& error);
    // Back into an error of the kind a local operation would have given.
    base::Error into_io() &&;
    bool operator==(const WireError&) const = default;
};

// Success and failure get separate wrapper types, so the variant alternative alone decides between
// the "ok" and "err" keys.
struct ReplyOkBody {
    ReplyOk value;
    bool operator==(const ReplyOkBody&) const = default;
};
struct ReplyErrBody {
    WireError value;
    bool operator==(const ReplyErrBody&) const = default;
};
// {"ok": <ReplyOk>} or {"err": <WireError>}.
using ControlReplyVariant = std::variant<ReplyOkBody, ReplyErrBody>;
// The answer to a request.
LORV_CONTROL_VARIANT_CLASS(ControlReply);

Result<Bytes> to_json(const ControlReply& r);
// Must be declared before any use: a call that had already instantiated the primary template for
// ControlReply would make this specialization ill-formed.
template <>
Result<ControlReply> from_json<ControlReply>(std::span<const std::uint8_t> head);
// Log and error renderings: the variant name, then its fields by name.
std::string debug(const ReplyOk& r);
std::string debug(const ControlReply& r);
std::string debug(const WireError& e);
std::string_view wire_name(const ReplyOk& r);

}  // namespace lorv_core::wire::control

namespace lorv_core::base::json {

// The three tree payloads are boxed; the box does not show on the wire.
template <class T>
struct Codec<lorv_core::layout::machine::Box<T>>;

// ALT takes a list of named fields, possibly none, while NEWTYPE names the one member that stands
// for the whole payload. So FileMeta keeps a "meta" field under its tag, where Meta is its payload
// directly. The strings are the wire contract: renaming a member is harmless, but changing a tag
// breaks peers that use the old one.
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

// Named on its variant, which the codec reads it as.
template <>
struct Describe<lorv_core::wire::control::ReplyOkVariant> {
    static constexpr std::string_view name = "ReplyOk";
};

template <>
struct EnumNames<lorv_core::wire::control::WireErrorKind> {
    using E = lorv_core::wire::control::WireErrorKind;
    static constexpr std::string_view name = "WireErrorKind";
    // The count must match the enumerators. A new kind needs a row and a higher count; raising the
    // count alone would leave a zeroed row that pairs NotFound with an empty name.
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
    // Both fields are marked required, so the struct's defaults, Other and an empty message, are
    // not meant to stand in for something the peer left out.
    static constexpr auto fields = std::make_tuple(field("kind", &T::kind).required(), field("msg", &T::msg).required());
};

// The capitalized name is the variant's name, the lower-case one its JSON key. A timeout thus
// reads {"err": {"kind": "timed_out", "msg": "..."}}.
LORV_CONTROL_NEWTYPE_OF(lorv_core::wire::control::ReplyOkBody, "Ok", "ok", value)
LORV_CONTROL_NEWTYPE_OF(lorv_core::wire::control::ReplyErrBody, "Err", "err", value)

template <>
struct Describe<lorv_core::wire::control::ControlReply> {
    // Named on the class itself, whereas ReplyOk has its name on the variant type.
    static constexpr std::string_view name = "ControlReply";
};

}  // namespace lorv_core::base::json
