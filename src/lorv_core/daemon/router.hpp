#pragma once
// The route phase, client side: a connection to the local pane socket that
// opens with a route header is relayed to the server of another machine.
// The header goes out, the server's prompts are answered, and its ack ends
// the phase; afterwards the same stream carries the relayed channel.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lorv_core/core/json_describe.hpp"
#include "lorv_core/daemon/install.hpp"
#include "lorv_core/daemon/protocol_frame.hpp"

namespace lorv_core::daemon::transport {
class UnixStream;
}

namespace lorv_core::daemon::router {

using core::Result;
using install::InstallPhase;
using install::MismatchedRemoteDaemon;

inline constexpr std::uint8_t kRouteHeader = 0x33;
inline constexpr std::uint8_t kRouteAck = 0x33;
inline constexpr std::uint8_t kRoutePrompt = 0x34;
inline constexpr std::uint8_t kRouteReply = 0x35;

// A local program whose standard input and output lead to the far server.
struct LocalStdio {
    std::string program{};
    std::vector<std::string> args{};
    bool operator==(const LocalStdio&) const = default;
};
using RouteTarget = std::variant<LocalStdio>;

enum class RouteChannel : std::uint8_t { Control, Pane };
enum class RouteAction : std::uint8_t { Forward, RestartServer, ReplaceServer };

struct RouteHeader {
    RouteTarget target{};
    std::optional<std::string> server_command{};
    RouteChannel channel = RouteChannel::Control;
    RouteAction action = RouteAction::Forward;

    // A forward over `program` on the control channel.
    static RouteHeader local_stdio(std::string program, const std::vector<std::string>& args);
    static Result<RouteHeader> decode(std::span<const std::uint8_t> payload);
    Result<protocol::Bytes> encode() const;
    bool operator==(const RouteHeader&) const = default;
};

struct InstallRequestWire {
    std::string host{};
    std::string version{};
    std::string asset{};
    std::string source_url{};
    std::string remote_path{};
    std::uint64_t size_bytes = 0;
    std::string sha256{};

    install::InstallRequest into_request() &&;
    bool operator==(const InstallRequestWire&) const = default;
};

namespace prompt {
struct Install {
    std::uint64_t request_id = 0;
    InstallRequestWire request{};
    bool operator==(const Install&) const = default;
};
struct Mismatch {
    std::vector<MismatchedRemoteDaemon> daemons{};
    bool operator==(const Mismatch&) const = default;
};
struct InstallProgress {
    std::string host{};
    InstallPhase phase{};
    bool operator==(const InstallProgress&) const = default;
};
}  // namespace prompt

// A question or notice of the server during the route phase.
struct RoutePrompt {
    using Variant = std::variant<prompt::Install, prompt::Mismatch, prompt::InstallProgress>;
    Variant prompt;

    static Result<RoutePrompt> decode(std::span<const std::uint8_t> payload);
    Result<protocol::Bytes> encode() const;
    bool operator==(const RoutePrompt&) const = default;
};

// The client's answer to an install prompt.
struct RouteReply {
    std::uint64_t request_id = 0;
    bool approve = false;

    Result<protocol::Bytes> encode() const;
    static Result<RouteReply> decode(std::span<const std::uint8_t> payload);
    bool operator==(const RouteReply&) const = default;
};

struct RouteAck {
    bool ok = false;
    std::optional<std::string> link{};
    std::optional<RouteAction> action{};
    std::optional<std::string> error{};

    // The ack of an established forward over a local program.
    static RouteAck success();
    // An established route's ack; "ok": false becomes an error carrying the
    // ack's text, or "route refused" (category other).
    static Result<RouteAck> from_payload(std::span<const std::uint8_t> payload);
    bool operator==(const RouteAck&) const = default;
};

Result<protocol::Bytes> ack_payload(const RouteAck& ack);

// The client's reaction to a prompt: an install question goes to the
// consent hook and is answered; a mismatch is recorded; progress goes to the
// progress hook.
std::optional<RouteReply> answer(RoutePrompt prompt);

// The route phase may go this long without progress (a prompt) before it
// fails with a time-out.
inline constexpr std::chrono::milliseconds kRouteIdleLimit{30000};

Result<RouteAck> negotiate(transport::UnixStream& stream, const RouteHeader& header,
                           std::chrono::milliseconds idle_limit = kRouteIdleLimit);

}  // namespace lorv_core::daemon::router

namespace lorv_core::core::json {

#define LORV_R lorv_core::daemon::router

template <>
struct Describe<LORV_R::LocalStdio> {
    using T = LORV_R::LocalStdio;
    static constexpr std::string_view name = "LocalStdio";
    static constexpr std::string_view tag = "local_stdio";
    static constexpr auto fields =
        std::make_tuple(field("program", &T::program).required(), field("args", &T::args).required());
};
template <>
struct Describe<LORV_R::RouteTarget> {
    static constexpr std::string_view name = "RouteTarget";
};
template <>
struct EnumNames<LORV_R::RouteChannel> {
    using E = LORV_R::RouteChannel;
    static constexpr std::string_view name = "RouteChannel";
    static constexpr std::array<std::pair<E, std::string_view>, 2> values{{{E::Control, "control"}, {E::Pane, "pane"}}};
};
template <>
struct EnumNames<LORV_R::RouteAction> {
    using E = LORV_R::RouteAction;
    static constexpr std::string_view name = "RouteAction";
    static constexpr std::array<std::pair<E, std::string_view>, 3> values{
        {{E::Forward, "forward"}, {E::RestartServer, "restart_server"}, {E::ReplaceServer, "replace_server"}}};
};
template <>
struct Describe<LORV_R::RouteHeader> {
    using T = LORV_R::RouteHeader;
    static constexpr std::string_view name = "RouteHeader";
    static constexpr auto fields =
        std::make_tuple(field("target", &T::target).required(), field("server_command", &T::server_command),
                        field("channel", &T::channel), field("action", &T::action));
};
template <>
struct Describe<LORV_R::InstallRequestWire> {
    using T = LORV_R::InstallRequestWire;
    static constexpr std::string_view name = "InstallRequestWire";
    static constexpr auto fields = std::make_tuple(
        field("host", &T::host).required(), field("version", &T::version).required(),
        field("asset", &T::asset).required(), field("source_url", &T::source_url).required(),
        field("remote_path", &T::remote_path).required(), field("size_bytes", &T::size_bytes).required(),
        field("sha256", &T::sha256).required());
};
template <>
struct Describe<LORV_R::prompt::Install> {
    using T = LORV_R::prompt::Install;
    static constexpr std::string_view name = "Install";
    static constexpr std::string_view tag = "install";
    static constexpr auto fields =
        std::make_tuple(field("request_id", &T::request_id).required(), field("request", &T::request).required());
};
template <>
struct Describe<LORV_R::prompt::Mismatch> {
    using T = LORV_R::prompt::Mismatch;
    static constexpr std::string_view name = "Mismatch";
    static constexpr std::string_view tag = "mismatch";
    static constexpr auto fields = std::make_tuple(field("daemons", &T::daemons).required());
};
template <>
struct Describe<LORV_R::prompt::InstallProgress> {
    using T = LORV_R::prompt::InstallProgress;
    static constexpr std::string_view name = "InstallProgress";
    static constexpr std::string_view tag = "install_progress";
    static constexpr auto fields =
        std::make_tuple(field("host", &T::host).required(), field("phase", &T::phase).required());
};
template <>
struct Describe<LORV_R::RoutePrompt::Variant> {
    static constexpr std::string_view name = "RoutePrompt";
};
template <>
struct Describe<LORV_R::RouteAck> {
    using T = LORV_R::RouteAck;
    static constexpr std::string_view name = "RouteAck";
    static constexpr auto fields = std::make_tuple(field("ok", &T::ok).required(), field("link", &T::link),
                                                   field("action", &T::action), field("error", &T::error));
};

#undef LORV_R

}  // namespace lorv_core::core::json
