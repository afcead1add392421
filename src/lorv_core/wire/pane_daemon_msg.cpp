/*
 * Converts between DaemonMsg alternatives and wire frames, each a kind byte and a payload. On the
 * way out, encode hands the buffer of a byte-carrying message straight to write_frame, while other
 * messages are first built into a JSON payload by payload_of. On the way in, read takes one frame
 * and from_frame either moves its payload into a byte-carrying message or parses it and passes the
 * value to decode_json. The two directions agree through the kind constants, so a new alternative
 * has to be added to the constants, the kind table, the encoding side and the decoding switches
 * together.
 */
#include "lorv_core/base/variant_members.hpp"
#include "lorv_core/wire/pane_codec.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::wire::protocol {

namespace json = base::json;
using json::Value;

namespace {

using detail::decimal;
using detail::element;

// These values are what goes over the wire, so both ends must hold the same ones. They follow
// neither the order of the variant nor any gapless sequence; kind() does the mapping from one to
// the other.
constexpr std::uint8_t kSpawned = 1, kSnapshot = 2, kOutput = 3, kCwd = 4, kPrompt = 5, kExited = 6,
                       kPaneList = 7, kError = 8, kSize = 9, kRemoteContext = 10, kLoopbackForward = 11,
                       kAgent = 21, kAgentStatus = 22, kVersion = 40, kProcs = 50, kInputAck = 51, kImage = 60,
                       kDeleteImage = 61, kClipboardWrite = 62, kEchoState = 58, kInputTaken = 59;

// Shared by from_frame and decode_json so that both refuse a kind with the same text: 12 gives
// "unknown DaemonMsg kind 12".
base::Error unknown_kind(std::uint8_t kind) {
    return base::Error(base::ErrorKind::InvalidData, fmt::format("unknown DaemonMsg kind {}", kind));
}

// The byte variants: their payload is the bytes, with no envelope.
const Bytes* raw_bytes(const DaemonMsg::Variant& msg) {
    using M = DaemonMsg;
    // The pointer leads into msg itself and holds only while that message lives unchanged.
    if (auto* m = std::get_if<M::Snapshot>(&msg)) return &m->bytes;
    if (auto* m = std::get_if<M::Output>(&msg)) return &m->bytes;
    if (auto* m = std::get_if<M::Image>(&msg)) return &m->bytes;
    if (auto* m = std::get_if<M::DeleteImage>(&msg)) return &m->bytes;
    if (auto* m = std::get_if<M::ClipboardWrite>(&msg)) return &m->bytes;
    // Null means the payload has to be built. An empty buffer still gives a non-null pointer, so
    // an Output with no bytes is also sent raw.
    return nullptr;
}

// The counterpart of decode_json: the form written for an alternative here has to be the one read
// there for its kind.
Result<Bytes> payload_of(const DaemonMsg::Variant& msg) {
    using M = DaemonMsg;
    return std::visit(
        [](const auto& m) -> Result<Bytes> {
            using T = std::remove_cvref_t<decltype(m)>;
            // A bare decimal is also a valid JSON number, so pane 7 goes out as the single
            // character 7 and decode_json reads it back as an integer.
            if constexpr (std::same_as<T, M::Spawned> || std::same_as<T, M::InputAck>)
                return decimal(m.pane_id);
            else if constexpr (std::same_as<T, M::Exited>) {
                // A missing exit code is written as JSON null, which keeps it apart from an exit
                // code of 0.
                if (!m.code) return Bytes{'n', 'u', 'l', 'l'};
                return decimal(*m.code);
            } else if constexpr (std::same_as<T, M::Size>)
                return to_json(m.size);
            else if constexpr (std::same_as<T, M::Cwd>)
                return to_json(m.path);
            else if constexpr (std::same_as<T, M::Prompt>)
                return json_bytes(Value::array({m.active, m.at_prompt, json::to_value(m.last_exit)}));
            else if constexpr (std::same_as<T, M::PaneList>)
                return to_json(m.panes);
            else if constexpr (std::same_as<T, M::RemoteContext>)
                return to_json(m.context);
            else if constexpr (std::same_as<T, M::Agent>)
                return to_json(m.agent);
            else if constexpr (std::same_as<T, M::AgentStatus>)
                return to_json(m.state);
            else if constexpr (std::same_as<T, M::LoopbackForward>)
                return to_json(m.forward);
            else if constexpr (std::same_as<T, M::Procs>)
                return to_json(m.procs);
            else if constexpr (std::same_as<T, M::Version>)
                return to_json(m.version);
            else if constexpr (std::same_as<T, M::Error>)
                return to_json(m.message);
            else if constexpr (std::same_as<T, M::EchoState>) {
                // Two forms share this kind. Without a group the payload is a bare true or false;
                // with one it is a pair such as [true,4242]. A group of 0 is still present and so
                // takes the pair form.
                if (!m.foreground) return to_json(m.hidden);
                return json_bytes(Value::array({m.hidden, *m.foreground}));
            } else if constexpr (std::same_as<T, M::InputTaken>)
                return to_json(m.taken);
            else
                return Bytes{};  // byte variants are written without a payload copy
        },
        msg);
}

// Expects a kind whose payload is JSON. A value of the wrong shape ends the decoding with the
// error from the failed read.
Result<DaemonMsg> decode_json(std::uint8_t kind, const Value& v) {
    using M = DaemonMsg;
    switch (kind) {
        case kSpawned: return DaemonMsg(M::Spawned{LORV_TRY(json::from_value<std::uint64_t>(v))});
        case kInputAck: return DaemonMsg(M::InputAck{LORV_TRY(json::from_value<std::uint64_t>(v))});
        case kCwd: return DaemonMsg(M::Cwd{LORV_TRY(json::from_value<std::string>(v))});
        case kPrompt: {
            // The reference points to a checked tuple whose length is known to be 3, so the
            // element reads below stay in range.
            const Value& t = *LORV_TRY(detail::tuple_of(v, 3));
            // [true,false,130] gives active = true, at_prompt = false and last_exit = 130. Braces
            // fix the order of evaluation, so the leftmost bad element is the one reported.
            return DaemonMsg(M::Prompt{LORV_TRY(element<bool>(t, 0)), LORV_TRY(element<bool>(t, 1)),
                                       LORV_TRY(element<std::optional<std::int32_t>>(t, 2))});
        }
        case kExited: return DaemonMsg(M::Exited{LORV_TRY(json::from_value<std::optional<std::int32_t>>(v))});
        case kPaneList: return DaemonMsg(M::PaneList{LORV_TRY(json::from_value<std::vector<PaneInfo>>(v))});
        case kError: return DaemonMsg(M::Error{LORV_TRY(json::from_value<std::string>(v))});
        case kSize: return DaemonMsg(M::Size{LORV_TRY(json::from_value<WinSize>(v))});
        case kRemoteContext:
            return DaemonMsg(M::RemoteContext{LORV_TRY(json::from_value<std::optional<RemoteContext>>(v))});
        case kLoopbackForward:
            return DaemonMsg(M::LoopbackForward{LORV_TRY(json::from_value<protocol::LoopbackForward>(v))});
        case kAgent:
            return DaemonMsg(M::Agent{LORV_TRY(json::from_value<std::optional<config::cli_agent::CLIAgent>>(v))});
        case kAgentStatus:
            return DaemonMsg(
                M::AgentStatus{LORV_TRY(json::from_value<std::optional<config::cli_agent::AgentSessionState>>(v))});
        case kVersion: return DaemonMsg(M::Version{LORV_TRY(json::from_value<DaemonVersion>(v))});
        case kProcs: return DaemonMsg(M::Procs{LORV_TRY(json::from_value<PaneProcs>(v))});
        case kEchoState: {
            // A bare flag from a server that looks only at the echo flags.
            if (!v.is_array()) return DaemonMsg(M::EchoState{LORV_TRY(json::from_value<bool>(v)), std::nullopt});
            // An array must have exactly two elements, and the second is read as a plain integer,
            // not as an optional.
            const Value& t = *LORV_TRY(detail::tuple_of(v, 2));
            return DaemonMsg(M::EchoState{LORV_TRY(element<bool>(t, 0)), LORV_TRY(element<std::int64_t>(t, 1))});
        }
        case kInputTaken: return DaemonMsg(M::InputTaken{LORV_TRY(json::from_value<std::optional<std::uint64_t>>(v))});
        default: return std::unexpected(unknown_kind(kind));
    }
}

}  // namespace

std::uint8_t DaemonMsg::kind() const {
    // Indexed by the position of the alternative in Variant, so the entries must stay in that
    // order: Size is at index 1 and gives 9. An entry left out at the end would still compile and
    // yield 0.
    static constexpr std::array<std::uint8_t, std::variant_size_v<Variant>> kinds{
        kSpawned, kSize, kSnapshot, kOutput, kImage, kDeleteImage, kClipboardWrite,
        kCwd, kPrompt, kExited, kPaneList, kInputAck, kRemoteContext, kAgent,
        kAgentStatus, kLoopbackForward, kProcs, kVersion, kError, kEchoState, kInputTaken};
    return kinds[msg.index()];
}

Result<void> DaemonMsg::encode(ByteWriter& out) const {
    // This test has to come first, since payload_of returns an empty payload for the byte
    // variants.
    if (const Bytes* raw = raw_bytes(msg)) return write_frame(out, kind(), *raw);
    Bytes payload = LORV_TRY(payload_of(msg));
    return write_frame(out, kind(), payload);
}

// Byte kinds take the buffer over by move and accept any content, as nothing in it is parsed.
Result<DaemonMsg> DaemonMsg::from_frame(std::uint8_t kind, Bytes payload) {
    switch (kind) {
        case kSnapshot: return DaemonMsg(Snapshot{std::move(payload)});
        case kOutput: return DaemonMsg(Output{std::move(payload)});
        case kImage: return DaemonMsg(Image{std::move(payload)});
        case kDeleteImage: return DaemonMsg(DeleteImage{std::move(payload)});
        case kClipboardWrite: return DaemonMsg(ClipboardWrite{std::move(payload)});
        // The JSON kinds are listed one by one so that an unknown kind is refused before its
        // payload is parsed.
        case kSpawned:
        case kCwd:
        case kPrompt:
        case kExited:
        case kPaneList:
        case kError:
        case kSize:
        case kRemoteContext:
        case kLoopbackForward:
        case kAgent:
        case kAgentStatus:
        case kVersion:
        case kProcs:
        case kEchoState:
        case kInputTaken:
        case kInputAck: return decode_json(kind, LORV_TRY(detail::parse_payload(payload)));
        default: return std::unexpected(unknown_kind(kind));
    }
}

Result<DaemonMsg> DaemonMsg::read(ByteReader& in) {
    Frame f = LORV_TRY(read_frame(in));
    return from_frame(f.kind, std::move(f.payload));
}

// Spawned, the first alternative, has no default: Size stands in until the
// alternative copied or moved takes its place.
DaemonMsg::DaemonMsg(const DaemonMsg& o) : msg(std::in_place_type<Size>) { base::copy_alternative(msg, o.msg); }
DaemonMsg::DaemonMsg(DaemonMsg&& o) noexcept : msg(std::in_place_type<Size>) { base::move_alternative(msg, o.msg); }
DaemonMsg& DaemonMsg::operator=(const DaemonMsg& o) {
    // Assigning a message to itself leaves it untouched.
    if (this != &o) base::copy_alternative(msg, o.msg);
    return *this;
}
DaemonMsg& DaemonMsg::operator=(DaemonMsg&& o) noexcept {
    if (this != &o) base::move_alternative(msg, o.msg);
    return *this;
}
DaemonMsg::~DaemonMsg() = default;
// Messages are equal only if they hold the same alternative with equal fields: Spawned with pane 7
// differs from InputAck with pane 7.
bool DaemonMsg::operator==(const DaemonMsg& o) const { return msg == o.msg; }

}  // namespace lorv_core::wire::protocol
