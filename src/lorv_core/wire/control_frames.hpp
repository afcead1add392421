#pragma once
// Control-channel messages in frames: the hello exchange (kind 60) and the
// numbered messages (61 to 63: u64 request id, u32 JSON length, JSON head,
// and for kind 62 a blob of raw bytes).

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/wire/control_events.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace lorv_core::wire::control {

// The control dialect of this build; a different number from the pane
// protocol's.
inline constexpr std::uint32_t CONTROL_VERSION = 9;

inline constexpr std::uint8_t HELLO = 60;
inline constexpr std::uint8_t CONTROL_REQUEST = 61;
inline constexpr std::uint8_t CONTROL_REQUEST_BLOB = 62;
inline constexpr std::uint8_t CONTROL_CANCEL = 63;
inline constexpr std::uint8_t HELLO_OK = 60;
inline constexpr std::uint8_t CONTROL_RESPONSE = 61;
inline constexpr std::uint8_t CONTROL_RESPONSE_BLOB = 62;
inline constexpr std::uint8_t CONTROL_EVENT = 63;

inline constexpr std::size_t kNumberedHeader = 12;

struct ControlHello {
    std::uint32_t control_version = CONTROL_VERSION;
    std::optional<std::string> workspace;
    std::string client_token;
    std::string client_hostname;
    bool gui = false;
    bool operator==(const ControlHello&) const = default;
};

struct ControlHelloOk {
    std::uint32_t control_version = 0;
    std::uint32_t protocol_version = 0;
    std::string build;
    std::string separator;  // exactly one character
    std::string home;
    std::vector<std::string> features;
    std::string instance;
    bool operator==(const ControlHelloOk&) const = default;
};

struct EncodedFrame {
    std::uint8_t kind = 0;
    Bytes payload;
};

namespace cmsg {
struct Hello {
    ControlHello hello;
    bool operator==(const Hello&) const = default;
};
struct Request {
    std::uint64_t req_id = 0;
    ControlRequest req;
    bool operator==(const Request&) const = default;
};
struct RequestBlob {
    std::uint64_t req_id = 0;
    ControlRequest req;
    Bytes blob;
    bool operator==(const RequestBlob&) const = default;
};
struct Cancel {
    std::uint64_t req_id = 0;
    bool operator==(const Cancel&) const = default;
};
}  // namespace cmsg

namespace smsg {
struct HelloOk {
    ControlHelloOk hello_ok;
    bool operator==(const HelloOk&) const = default;
};
struct Response {
    std::uint64_t req_id = 0;
    ControlReply reply;
    bool operator==(const Response&) const = default;
};
struct ResponseBlob {
    std::uint64_t req_id = 0;
    ControlReply reply;
    Bytes blob;
    bool operator==(const ResponseBlob&) const = default;
};
struct Event {
    ControlEvent event;
    bool operator==(const Event&) const = default;
};
}  // namespace smsg

// Client to server.
struct ControlClientMsg {
    std::variant<cmsg::Hello, cmsg::Request, cmsg::RequestBlob, cmsg::Cancel> msg;

    Result<EncodedFrame> to_frame() const;
    static Result<ControlClientMsg> from_frame(std::uint8_t kind, Bytes payload);
    std::string debug() const;
    bool operator==(const ControlClientMsg&) const = default;
};

// Server to client.
struct ControlServerMsg {
    std::variant<smsg::HelloOk, smsg::Response, smsg::ResponseBlob, smsg::Event> msg;

    Result<EncodedFrame> to_frame() const;
    static Result<ControlServerMsg> from_frame(std::uint8_t kind, Bytes payload);
    std::string debug() const;
    bool operator==(const ControlServerMsg&) const = default;
};

// The payload of a CONTROL_RESPONSE_BLOB frame up to its blob (request
// id, JSON length, JSON head), for a writer that sends the blob from where
// it lies instead of copying it into the frame; checks that the whole frame,
// blob included, stays within the limit.
Result<Bytes> response_blob_head(std::uint64_t req_id, const ControlReply& reply, std::size_t blob_len);

struct Body {
    std::uint64_t req_id = 0;
    std::span<const std::uint8_t> json;
    std::span<const std::uint8_t> blob;
};

// Splits a numbered payload without copying.
Result<Body> decode_body(std::span<const std::uint8_t> payload);

// This process's control instance id: a v4 UUID drawn once.
const std::string& server_instance();

// The instant this server started, fixed by the first call; uptime is
// measured from it.
std::chrono::steady_clock::time_point server_started();

// "control peer (build {build}) speaks control v{peer}, this build speaks v{ours}"
std::string dialect_refusal(std::string_view build, std::uint32_t peer, std::uint32_t ours);

struct DialectRefusal {
    std::string build;
    std::uint32_t peer = 0;
    std::uint32_t ours = 0;
    bool operator==(const DialectRefusal&) const = default;
};

// Finds a dialect refusal anywhere in a text (behind context prefixes, in a
// log line) and takes it apart.
std::optional<DialectRefusal> parse_dialect_refusal(std::string_view text);
bool is_dialect_refusal(std::string_view text);

}  // namespace lorv_core::wire::control

namespace lorv_core::base::json {

template <>
struct Describe<lorv_core::wire::control::ControlHello> {
    using T = lorv_core::wire::control::ControlHello;
    static constexpr std::string_view name = "ControlHello";
    static constexpr auto fields = std::make_tuple(
        field("control_version", &T::control_version).required(), field("workspace", &T::workspace),
        field("client_token", &T::client_token).required(),
        field("client_hostname", &T::client_hostname).required(), field("gui", &T::gui));
};

template <>
struct Describe<lorv_core::wire::control::ControlHelloOk> {
    using T = lorv_core::wire::control::ControlHelloOk;
    static constexpr std::string_view name = "ControlHelloOk";
    static constexpr auto fields = std::make_tuple(
        field("control_version", &T::control_version).required(),
        field("protocol_version", &T::protocol_version).required(), field("build", &T::build).required(),
        field("separator", &T::separator).required(), field("home", &T::home).required(),
        field("features", &T::features), field("instance", &T::instance));
};

}  // namespace lorv_core::base::json
