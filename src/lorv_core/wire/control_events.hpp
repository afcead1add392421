#pragma once
// The events the server pushes on the control channel and their JSON form.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "lorv_core/wire/control_common.hpp"

namespace lorv_core::wire::control {

// A JSON value passed through unchanged, kept as its compact text so that
// this header stays light.
struct RawJson {
    std::string text = "null";
    bool operator==(const RawJson&) const = default;
};

namespace event {
struct Watch {
    std::uint64_t id = 0;
    std::vector<std::string> paths;
    bool operator==(const Watch&) const = default;
};
struct WatchOverflow {
    std::uint64_t id = 0;
    bool operator==(const WatchOverflow&) const = default;
};
struct GitChunk {
    std::uint64_t id = 0;
    std::string bytes;
    bool operator==(const GitChunk&) const = default;
};
struct GitEnd {
    std::uint64_t id = 0;
    std::optional<std::int32_t> code;
    bool failed = false;
    bool operator==(const GitEnd&) const = default;
};
struct PaneExited {
    std::uint64_t pane_id = 0;
    std::optional<std::int32_t> code;
    bool operator==(const PaneExited&) const = default;
};
struct AgentStatus {
    std::uint64_t pane_id = 0;
    RawJson json;
    bool operator==(const AgentStatus&) const = default;
};
struct Preempted {
    std::string workspace;
    std::string by;
    bool operator==(const Preempted&) const = default;
};
struct GuiOpen {
    std::optional<std::string> path;
    std::optional<WorkspaceId> workspace;
    bool operator==(const GuiOpen&) const = default;
};
struct Layout {
    std::string workspace;
    layout::machine::LayoutDelta delta;
    bool operator==(const Layout&) const = default;
};
struct LayoutResync {
    bool operator==(const LayoutResync&) const = default;
};
}  // namespace event

using ControlEventVariant = std::variant<event::Watch, event::WatchOverflow, event::GitChunk, event::GitEnd,
                                         event::PaneExited, event::AgentStatus, event::Preempted, event::GuiOpen,
                                         event::Layout, event::LayoutResync>;
// What the server tells a subscriber unasked.
LORV_CONTROL_VARIANT_CLASS(ControlEvent);

Result<Bytes> to_json(const ControlEvent& e);
template <>
Result<ControlEvent> from_json<ControlEvent>(std::span<const std::uint8_t> head);
// Log and error renderings: the variant name, then its fields by name.
std::string debug(const ControlEvent& e);

}  // namespace lorv_core::wire::control

namespace lorv_core::base::json {

template <>
struct Codec<lorv_core::wire::control::RawJson> {
    static Result<lorv_core::wire::control::RawJson> read(const Value& v);
    static Value write(const lorv_core::wire::control::RawJson& r);
};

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
    static constexpr std::string_view tag = "git_chunk";
    static constexpr auto fields = std::make_tuple(field("id", &T::id).required(), field("bytes", &T::bytes).required());
};
template <>
struct Codec<lorv_core::wire::control::event::GitChunk> {
    static Result<lorv_core::wire::control::event::GitChunk> read(const Value& v);
    static Value write(const lorv_core::wire::control::event::GitChunk& c);
};

template <>
struct Describe<lorv_core::wire::control::ControlEvent> {
    static constexpr std::string_view name = "ControlEvent";
};

}  // namespace lorv_core::base::json
