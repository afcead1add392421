#include <array>

#include "lorv_core/base/variant_members.hpp"
#include "lorv_core/wire/pane_codec.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::wire::protocol {

namespace json = base::json;
using base::Error;
using base::ErrorKind;
using json::Value;

namespace {

using detail::decimal;
using detail::element;
using detail::tuple_of;

constexpr std::uint8_t kSpawnShort = 1, kAttach = 2, kInput = 3, kResize = 4, kDetach = 5, kKill = 6, kList = 7,
                       kShutdown = 8, kSpawnShell = 9, kLoopback = 10, kVersion = 40, kQueryProcs = 50,
                       kSpawnOwned = 53, kObserve = 54, kSendInput = 55, kHandoff = 56,
                       kClearScrollback = 57, kWatchEcho = 58, kAttachCounted = 59, kOffScreen = 60;

Error unknown_kind(std::uint8_t kind) {
    return Error(ErrorKind::InvalidData, fmt::format("unknown ClientMsg kind {}", kind));
}

// The array form predates the writer, which goes out only as a key.
constexpr std::array<std::string_view, 7> kOwnedSpawnKeys{
    "cwd", "size", "shell", "owner", "workspace", "restore", "allow_remote_clipboard_write"};
constexpr std::array<std::string_view, 2> kRestoreKeys{"pane_id", "banner"};

// A record given as an array of its values may leave off the optional
// trailing ones; turning it into an object lets them take their defaults.
template <std::size_t N>
Result<void> record_array_to_object(Value& v, const std::array<std::string_view, N>& keys, std::size_t required,
                                    std::string_view name) {
    if (!v.is_array()) return {};
    if (v.size() < required)
        return std::unexpected(json::invalid_length(v.size(), fmt::format("struct {} with {} elements", name, N)));
    if (v.size() > N) return std::unexpected(json::custom("trailing characters"));
    Value o = Value::object();
    for (std::size_t i = 0; i < v.size(); ++i) o[std::string(keys[i])] = std::move(v[i]);
    v = std::move(o);
    return {};
}

Result<OwnedSpawn> read_owned_spawn(Value v) {
    LORV_TRY_VOID(record_array_to_object(v, kOwnedSpawnKeys, 2, "OwnedSpawn"));
    if (v.is_object()) {
        auto restore = v.find("restore");
        if (restore != v.end()) LORV_TRY_VOID(record_array_to_object(*restore, kRestoreKeys, 1, "RestoreFrom"));
    }
    return json::from_value<OwnedSpawn>(v);
}

Result<Bytes> payload_of(const ClientMsg::Variant& msg, std::uint8_t kind) {
    using M = ClientMsg;
    return std::visit(
        [kind](const auto& m) -> Result<Bytes> {
            using T = std::remove_cvref_t<decltype(m)>;
            if constexpr (std::same_as<T, M::Spawn>) {
                if (kind == kSpawnOwned) return to_json(m);
                Value a = Value::array({json::to_value(m.cwd), json::to_value(m.size)});
                if (kind == kSpawnShell) a.push_back(json::to_value(m.shell));
                return json_bytes(a);
            } else if constexpr (std::same_as<T, M::Attach>) {
                Value a = Value::array({m.pane_id, json::to_value(m.size), m.allow_remote_clipboard_write});
                if (m.input_writer) a.push_back(*m.input_writer);
                return json_bytes(a);
            } else if constexpr (std::same_as<T, M::Observe>) {
                return json_bytes(Value::array({m.pane_id, json::to_value(m.size)}));
            } else if constexpr (std::same_as<T, M::SendInput>) {
                return json_bytes(Value::array({m.pane_id, json::to_value(m.bytes)}));
            } else if constexpr (std::same_as<T, M::Resize>) {
                return to_json(m.size);
            } else if constexpr (std::same_as<T, M::Kill> || std::same_as<T, M::QueryProcs>) {
                return decimal(m.pane_id);
            } else if constexpr (std::same_as<T, M::Handoff>) {
                return to_json(m.exe);
            } else if constexpr (std::same_as<T, M::EnsureLoopbackForward>) {
                return to_json(m.request);
            } else if constexpr (std::same_as<T, M::WatchEcho>) {
                return m.foreground ? Bytes{'1'} : Bytes{};
            } else if constexpr (std::same_as<T, M::OffScreen>) {
                return m.off ? Bytes{'1'} : Bytes{'0'};
            } else {
                return Bytes{};  // Detach, List, Shutdown, Version, ClearScrollback; Input is written as it is
            }
        },
        msg);
}

Result<ClientMsg> decode_json(std::uint8_t kind, const Value& v) {
    using M = ClientMsg;
    switch (kind) {
        case kSpawnShort:
        case kSpawnShell: {
            const Value& t = *LORV_TRY(tuple_of(v, kind == kSpawnShort ? 2 : 3));
            M::Spawn s;
            s.cwd = LORV_TRY(element<std::optional<std::string>>(t, 0));
            s.size = LORV_TRY(element<WinSize>(t, 1));
            if (kind == kSpawnShell) s.shell = LORV_TRY(element<std::optional<ShellSpec>>(t, 2));
            return ClientMsg(std::move(s));
        }
        case kSpawnOwned: return ClientMsg(LORV_TRY(read_owned_spawn(v)));
        case kAttach:
        case kAttachCounted: {
            const bool counted = kind == kAttachCounted;
            const Value& t = *LORV_TRY(tuple_of(v, counted ? 4 : 3));
            M::Attach a{LORV_TRY(element<std::uint64_t>(t, 0)), LORV_TRY(element<WinSize>(t, 1)),
                        LORV_TRY(element<bool>(t, 2))};
            if (counted) a.input_writer = LORV_TRY(element<std::uint64_t>(t, 3));
            return ClientMsg(std::move(a));
        }
        case kObserve: {
            const Value& t = *LORV_TRY(tuple_of(v, 2));
            return ClientMsg(M::Observe{LORV_TRY(element<std::uint64_t>(t, 0)), LORV_TRY(element<WinSize>(t, 1))});
        }
        case kSendInput: {
            const Value& t = *LORV_TRY(tuple_of(v, 2));
            return ClientMsg(M::SendInput{LORV_TRY(element<std::uint64_t>(t, 0)), LORV_TRY(element<Bytes>(t, 1))});
        }
        case kResize: return ClientMsg(M::Resize{LORV_TRY(json::from_value<WinSize>(v))});
        case kKill: return ClientMsg(M::Kill{LORV_TRY(json::from_value<std::uint64_t>(v))});
        case kQueryProcs: return ClientMsg(M::QueryProcs{LORV_TRY(json::from_value<std::uint64_t>(v))});
        case kHandoff: return ClientMsg(M::Handoff{LORV_TRY(json::from_value<std::string>(v))});
        case kLoopback:
            return ClientMsg(M::EnsureLoopbackForward{LORV_TRY(json::from_value<LoopbackForwardRequest>(v))});
        default: return std::unexpected(unknown_kind(kind));
    }
}

}  // namespace

std::uint8_t ClientMsg::kind() const {
    using M = ClientMsg;
    return std::visit(
        [](const auto& m) -> std::uint8_t {
            using T = std::remove_cvref_t<decltype(m)>;
            if constexpr (std::same_as<T, M::Spawn>) {
                if (m.owner || m.workspace || m.restore || m.allow_remote_clipboard_write || m.input_writer)
                    return kSpawnOwned;
                return m.shell ? kSpawnShell : kSpawnShort;
            } else if constexpr (std::same_as<T, M::Attach>)
                return m.input_writer ? kAttachCounted : kAttach;
            else if constexpr (std::same_as<T, M::Observe>)
                return kObserve;
            else if constexpr (std::same_as<T, M::Input>)
                return kInput;
            else if constexpr (std::same_as<T, M::SendInput>)
                return kSendInput;
            else if constexpr (std::same_as<T, M::Resize>)
                return kResize;
            else if constexpr (std::same_as<T, M::Detach>)
                return kDetach;
            else if constexpr (std::same_as<T, M::Kill>)
                return kKill;
            else if constexpr (std::same_as<T, M::List>)
                return kList;
            else if constexpr (std::same_as<T, M::Shutdown>)
                return kShutdown;
            else if constexpr (std::same_as<T, M::Handoff>)
                return kHandoff;
            else if constexpr (std::same_as<T, M::EnsureLoopbackForward>)
                return kLoopback;
            else if constexpr (std::same_as<T, M::QueryProcs>)
                return kQueryProcs;
            else if constexpr (std::same_as<T, M::ClearScrollback>)
                return kClearScrollback;
            else if constexpr (std::same_as<T, M::WatchEcho>)
                return kWatchEcho;
            else if constexpr (std::same_as<T, M::OffScreen>)
                return kOffScreen;
            else
                return kVersion;
        },
        msg);
}

Result<void> ClientMsg::encode(ByteWriter& out) const {
    std::uint8_t k = kind();
    if (const auto* input = std::get_if<Input>(&msg)) return write_frame(out, k, input->bytes);
    Bytes payload = LORV_TRY(payload_of(msg, k));
    return write_frame(out, k, payload);
}

Result<void> ClientMsg::encode(Bytes& out) const {
    VecWriter w(out);
    return encode(w);
}

Result<ClientMsg> ClientMsg::from_frame(std::uint8_t kind, Bytes payload) {
    switch (kind) {
        case kInput: return ClientMsg(Input{std::move(payload)});
        case kDetach: return ClientMsg(Detach{});
        case kList: return ClientMsg(List{});
        case kShutdown: return ClientMsg(Shutdown{});
        case kVersion: return ClientMsg(Version{});
        case kClearScrollback: return ClientMsg(ClearScrollback{});
        case kWatchEcho: return ClientMsg(WatchEcho{!payload.empty()});
        case kOffScreen:
            if (payload.size() != 1 || (payload[0] != '0' && payload[0] != '1'))
                return std::unexpected(Error(ErrorKind::InvalidData, "OffScreen takes \"0\" or \"1\""));
            return ClientMsg(OffScreen{payload[0] == '1'});
        case kSpawnShort:
        case kSpawnShell:
        case kSpawnOwned:
        case kAttach:
        case kAttachCounted:
        case kObserve:
        case kSendInput:
        case kResize:
        case kKill:
        case kQueryProcs:
        case kHandoff:
        case kLoopback: return decode_json(kind, LORV_TRY(detail::parse_payload(payload)));
        default: return std::unexpected(unknown_kind(kind));
    }
}

ClientMsg::ClientMsg(const ClientMsg& o) : msg() { base::copy_alternative(msg, o.msg); }
ClientMsg::ClientMsg(ClientMsg&& o) noexcept : msg() { base::move_alternative(msg, o.msg); }
ClientMsg& ClientMsg::operator=(const ClientMsg& o) {
    if (this != &o) base::copy_alternative(msg, o.msg);
    return *this;
}
ClientMsg& ClientMsg::operator=(ClientMsg&& o) noexcept {
    if (this != &o) base::move_alternative(msg, o.msg);
    return *this;
}
ClientMsg::~ClientMsg() = default;
bool ClientMsg::operator==(const ClientMsg& o) const { return msg == o.msg; }

}  // namespace lorv_core::wire::protocol
