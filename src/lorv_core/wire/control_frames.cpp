// Encoding and decoding of control-channel frames, the dialect refusal and
// the process's control instance id.

#include "lorv_core/wire/control_frames.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstring>
#include <limits>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_core/wire/json_payload.hpp"

namespace lorv_core::wire::control {

namespace json = base::json;
using base::Error;
using base::ErrorKind;

namespace {

// These constants fix the refusal's wording for both directions: dialect_refusal() formats with
// two of them and parse_dialect_refusal() searches for all three. The writer spells the start of
// the sentence in its own format string, so kRefusalStart and that string have to change together.
constexpr std::string_view kSpeaksControl = "speaks control v";
constexpr std::string_view kRefusalStart = "control peer (build ";
constexpr std::string_view kRefusalOurs = ", this build speaks v";

// Gives failures the kind InvalidData, so a caller sees one error kind for bad headers, bad JSON
// and oversized frames raised through it.
std::unexpected<Error> bad(std::string msg) { return base::fail(ErrorKind::InvalidData, std::move(msg)); }

// Id 0 marks a server push, so requests, cancels and responses with that id are refused both when
// they are encoded and when they are decoded.
std::unexpected<Error> reserved(std::string_view kind) {
    return bad(fmt::format("{} used req_id 0, which is reserved for server pushes", kind));
}

// `n` is the length of what follows the JSON head, that is, the blob decode_body() found on a kind
// that has none.
std::unexpected<Error> trailing(std::string_view kind, std::size_t n) {
    return bad(fmt::format("{} carries {} trailing bytes; only the *_BLOB kinds may", kind, n));
}

// Encodes the hello messages, whose payload is bare JSON without the id and length header. A codec
// error keeps its message but takes the kind InvalidData.
template <class T>
Result<Bytes> head_of(const T& value) {
    auto bytes = protocol::to_json(value);
    if (!bytes) return bad(bytes.error().message());
    return bytes;
}

// The decoding side of head_of(): the whole payload is the JSON text, and a codec error is
// likewise turned into InvalidData.
template <class T>
Result<T> read_json(std::span<const std::uint8_t> text) {
    auto r = protocol::from_json<T>(text);
    if (!r) return bad(r.error().message());
    return r;
}

// Last step of each to_frame() path. For a hello this is the one size check; numbered frames were
// already measured in numbered_prefix(). A payload of exactly MAX_FRAME bytes passes.
Result<EncodedFrame> finish(std::uint8_t kind, Bytes payload) {
    if (payload.size() > protocol::MAX_FRAME)
        return bad(fmt::format("control frame of {} bytes exceeds the {}-byte limit", payload.size(),
                               protocol::MAX_FRAME));
    return EncodedFrame{kind, std::move(payload)};
}

// Request id, JSON length and JSON head of a payload whose blob of
// `blob_len` bytes follows; room for `room` more bytes is reserved.
Result<Bytes> numbered_prefix(std::uint64_t req_id, std::span<const std::uint8_t> head, std::size_t blob_len,
                              std::size_t room) {
    // The length is written as a u32 below, and the cast would silently drop the high bits of a
    // larger size.
    if (head.size() > std::numeric_limits<std::uint32_t>::max())
        return bad("control JSON exceeds the u32 length prefix");
    // The blob counts here even when the caller never appends it to this buffer. A 20-byte head
    // with a 100-byte blob gives 12 + 20 + 100 = 132 bytes to hold against the limit.
    std::size_t total = kNumberedHeader + head.size() + blob_len;
    if (total > protocol::MAX_FRAME)
        return bad(fmt::format("control frame of {} bytes exceeds the {}-byte limit", total, protocol::MAX_FRAME));
    Bytes payload;
    // numbered() passes the blob's size as `room`, so its later insert needs no second allocation;
    // response_blob_head() passes 0 because its blob is sent separately.
    payload.reserve(kNumberedHeader + head.size() + room);
    payload.resize(kNumberedHeader);
    // The id is written lowest byte first: 258 becomes 02 01 followed by six zero bytes.
    // decode_body() depends on this order.
    for (int i = 0; i < 8; ++i) payload[i] = static_cast<std::uint8_t>(req_id >> (8 * i));
    auto n = static_cast<std::uint32_t>(head.size());
    // The JSON length takes bytes 8 to 11, also lowest byte first, so a 300-byte head is written
    // as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) payload[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    payload.insert(payload.end(), head.begin(), head.end());
    return payload;
}

// Request id, JSON length, JSON head and blob, allocated once.
Result<EncodedFrame> numbered(std::uint8_t kind, std::uint64_t req_id, std::span<const std::uint8_t> head,
                              std::span<const std::uint8_t> blob) {
    Bytes payload = LORV_TRY(numbered_prefix(req_id, head, blob.size(), blob.size()));
    payload.insert(payload.end(), blob.begin(), blob.end());
    return finish(kind, std::move(payload));
}

// The one-character separator of a hello answer: one UTF-8 code point.
Result<void> check_separator(const std::string& s) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9 and counts
    // as one; the empty string gives 0 and "ab" gives 2, and both are refused.
    std::size_t points = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++points;
    if (points != 1)
        return bad(fmt::format("invalid length {}, expected a string of exactly one character", s.size()));
    return {};
}

template <class A>
std::string field_dump(const A& a) {
    return json::dump(json::to_value(a));
}

// Debug text shows a blob by its length, never by its contents.
std::string blob_debug(const Bytes& b) { return fmt::format("<{} bytes>", b.size()); }

}  // namespace

// The two spans in the result point into `payload`, so a Body must not be used after that buffer
// is gone or has been changed.
Result<Body> decode_body(std::span<const std::uint8_t> payload) {
    // Has to come first: the loops below read bytes 0 to 11 unconditionally, and the subtraction
    // after them would wrap around on a shorter payload.
    if (payload.size() < kNumberedHeader)
        return bad(fmt::format("control payload is {} bytes, shorter than the {}-byte header", payload.size(),
                               kNumberedHeader));
    std::uint64_t id = 0;
    // Starts at the highest byte and shifts down to byte 0, which undoes the little-endian layout
    // of numbered_prefix().
    for (int i = 7; i >= 0; --i) id = (id << 8) | payload[i];
    std::uint32_t n = 0;
    for (int i = 11; i >= 8; --i) n = (n << 8) | payload[i];
    // Compares against what is left after the header. A 20-byte payload has 8 bytes left, so a
    // length of 8 is accepted and 9 is refused.
    if (payload.size() - kNumberedHeader < n)
        return bad(fmt::format("control json_len {} runs past the {}-byte payload", n, payload.size()));
    // Whatever the JSON length does not cover is the blob: with 20 bytes and a length of 5, the
    // JSON is bytes 12 to 16 and the blob the last 3. Whether a blob is allowed is left to the
    // caller, who knows the kind.
    return Body{id, payload.subspan(kNumberedHeader, n), payload.subspan(kNumberedHeader + n)};
}

// --- client to server ----------------------------------------------------------

Result<EncodedFrame> ControlClientMsg::to_frame() const {
    // std::visit picks the overload for the alternative held; an alternative added to the variant
    // without an overload here fails to compile.
    struct V {
        Result<EncodedFrame> operator()(const cmsg::Hello& h) const {
            return finish(HELLO, LORV_TRY(head_of(h.hello)));
        }
        Result<EncodedFrame> operator()(const cmsg::Request& r) const {
            if (r.req_id == 0) return reserved("CONTROL_REQUEST");
            Bytes head = LORV_TRY(to_json(r.req));
            return numbered(CONTROL_REQUEST, r.req_id, head, {});
        }
        Result<EncodedFrame> operator()(const cmsg::RequestBlob& r) const {
            if (r.req_id == 0) return reserved("CONTROL_REQUEST_BLOB");
            Bytes head = LORV_TRY(to_json(r.req));
            return numbered(CONTROL_REQUEST_BLOB, r.req_id, head, r.blob);
        }
        Result<EncodedFrame> operator()(const cmsg::Cancel& c) const {
            if (c.req_id == 0) return reserved("CONTROL_CANCEL");
            // A cancel is the header alone: 12 bytes with a JSON length of 0. from_frame() insists
            // on that empty head.
            return numbered(CONTROL_CANCEL, c.req_id, {}, {});
        }
    };
    return std::visit(V{}, msg);
}

// Owns the payload for the length of the call. The Body views die with it, which is why a blob is
// copied into the returned message.
Result<ControlClientMsg> ControlClientMsg::from_frame(std::uint8_t kind, Bytes payload) {
    switch (kind) {
        case HELLO: return ControlClientMsg{cmsg::Hello{LORV_TRY(read_json<ControlHello>(payload))}};
        case CONTROL_REQUEST: {
            Body b = LORV_TRY(decode_body(payload));
            // Checked before the id, so a frame that has both trailing bytes and id 0 is reported
            // for the trailing bytes.
            if (!b.blob.empty()) return trailing("CONTROL_REQUEST", b.blob.size());
            if (b.req_id == 0) return reserved("CONTROL_REQUEST");
            return ControlClientMsg{cmsg::Request{b.req_id, LORV_TRY(from_json<ControlRequest>(b.json))}};
        }
        // No trailing check here, since the remaining bytes are the blob. An empty blob is
        // accepted and the message stays a RequestBlob.
        case CONTROL_REQUEST_BLOB: {
            Body b = LORV_TRY(decode_body(payload));
            if (b.req_id == 0) return reserved("CONTROL_REQUEST_BLOB");
            auto req = LORV_TRY(from_json<ControlRequest>(b.json));
            return ControlClientMsg{cmsg::RequestBlob{b.req_id, std::move(req), Bytes(b.blob.begin(), b.blob.end())}};
        }
        case CONTROL_CANCEL: {
            Body b = LORV_TRY(decode_body(payload));
            if (!b.blob.empty()) return trailing("CONTROL_CANCEL", b.blob.size());
            if (b.req_id == 0) return reserved("CONTROL_CANCEL");
            if (!b.json.empty()) return bad("CONTROL_CANCEL must carry an empty JSON head");
            return ControlClientMsg{cmsg::Cancel{b.req_id}};
        }
        // Both directions use the numbers 60 to 63 with different meanings, so a frame given to
        // the wrong class is not caught by its kind.
        default: return bad(fmt::format("unknown ControlClientMsg kind {}", kind));
    }
}

std::string ControlClientMsg::debug() const {
    struct V {
        std::string operator()(const cmsg::Hello& h) const { return "Hello(" + field_dump(h.hello) + ")"; }
        std::string operator()(const cmsg::Request& r) const {
            return fmt::format("Request {{ req_id: {}, req: {} }}", r.req_id, control::debug(r.req));
        }
        std::string operator()(const cmsg::RequestBlob& r) const {
            return fmt::format("RequestBlob {{ req_id: {}, req: {}, blob: {} }}", r.req_id, control::debug(r.req),
                               blob_debug(r.blob));
        }
        std::string operator()(const cmsg::Cancel& c) const { return fmt::format("Cancel {{ req_id: {} }}", c.req_id); }
    };
    return std::visit(V{}, msg);
}

// --- server to client ----------------------------------------------------------

Result<EncodedFrame> ControlServerMsg::to_frame() const {
    struct V {
        Result<EncodedFrame> operator()(const smsg::HelloOk& h) const {
            return finish(HELLO_OK, LORV_TRY(head_of(h.hello_ok)));
        }
        Result<EncodedFrame> operator()(const smsg::Response& r) const {
            if (r.req_id == 0) return reserved("CONTROL_RESPONSE");
            Bytes head = LORV_TRY(to_json(r.reply));
            return numbered(CONTROL_RESPONSE, r.req_id, head, {});
        }
        Result<EncodedFrame> operator()(const smsg::ResponseBlob& r) const {
            if (r.req_id == 0) return reserved("CONTROL_RESPONSE_BLOB");
            Bytes head = LORV_TRY(to_json(r.reply));
            return numbered(CONTROL_RESPONSE_BLOB, r.req_id, head, r.blob);
        }
        Result<EncodedFrame> operator()(const smsg::Event& e) const {
            // An event has no id field of its own; the 0 written here is what the receiving side
            // demands of a push.
            Bytes head = LORV_TRY(to_json(e.event));
            return numbered(CONTROL_EVENT, 0, head, {});
        }
    };
    return std::visit(V{}, msg);
}

Result<Bytes> response_blob_head(std::uint64_t req_id, const ControlReply& reply, std::size_t blob_len) {
    if (req_id == 0) return reserved("CONTROL_RESPONSE_BLOB");
    Bytes head = LORV_TRY(to_json(reply));
    // The limit is tested with the blob counted in. The writer then has to send exactly `blob_len`
    // bytes after this prefix, because the receiver takes the rest of the frame as the blob.
    return numbered_prefix(req_id, head, blob_len, 0);
}

Result<ControlServerMsg> ControlServerMsg::from_frame(std::uint8_t kind, Bytes payload) {
    switch (kind) {
        case HELLO_OK: {
            auto ok = LORV_TRY(read_json<ControlHelloOk>(payload));
            // Decoding the JSON shows merely that the separator is a string; its length of one
            // character is tested separately.
            LORV_TRY_VOID(check_separator(ok.separator));
            return ControlServerMsg{smsg::HelloOk{std::move(ok)}};
        }
        case CONTROL_RESPONSE: {
            Body b = LORV_TRY(decode_body(payload));
            if (!b.blob.empty()) return trailing("CONTROL_RESPONSE", b.blob.size());
            if (b.req_id == 0) return reserved("CONTROL_RESPONSE");
            return ControlServerMsg{smsg::Response{b.req_id, LORV_TRY(from_json<ControlReply>(b.json))}};
        }
        case CONTROL_RESPONSE_BLOB: {
            Body b = LORV_TRY(decode_body(payload));
            if (b.req_id == 0) return reserved("CONTROL_RESPONSE_BLOB");
            auto reply = LORV_TRY(from_json<ControlReply>(b.json));
            return ControlServerMsg{
                smsg::ResponseBlob{b.req_id, std::move(reply), Bytes(b.blob.begin(), b.blob.end())}};
        }
        case CONTROL_EVENT: {
            Body b = LORV_TRY(decode_body(payload));
            if (!b.blob.empty()) return trailing("CONTROL_EVENT", b.blob.size());
            // The reverse of the other kinds' id check: a push with a non-zero id could be
            // mistaken for the answer to a request.
            if (b.req_id != 0) return bad(fmt::format("CONTROL_EVENT carried req_id {}; pushes must use 0", b.req_id));
            return ControlServerMsg{smsg::Event{LORV_TRY(from_json<ControlEvent>(b.json))}};
        }
        default: return bad(fmt::format("unknown ControlServerMsg kind {}", kind));
    }
}

std::string ControlServerMsg::debug() const {
    struct V {
        std::string operator()(const smsg::HelloOk& h) const { return "HelloOk(" + field_dump(h.hello_ok) + ")"; }
        std::string operator()(const smsg::Response& r) const {
            return fmt::format("Response {{ req_id: {}, reply: {} }}", r.req_id, control::debug(r.reply));
        }
        std::string operator()(const smsg::ResponseBlob& r) const {
            return fmt::format("ResponseBlob {{ req_id: {}, reply: {}, blob: {} }}", r.req_id,
                               control::debug(r.reply), blob_debug(r.blob));
        }
        std::string operator()(const smsg::Event& e) const { return "Event(" + control::debug(e.event) + ")"; }
    };
    return std::visit(V{}, msg);
}

// --- instance id and dialect refusal --------------------------------------------

const std::string& server_instance() {
    // Drawn apart from the pane channel's instance id.
    static const std::string instance = base::Uuid::new_v4().to_string();
    // The function-local static is initialised once even if several threads make the first call
    // together, and the reference stays valid until the process shuts down.
    return instance;
}

std::chrono::steady_clock::time_point server_started() {
    // A steady clock does not jump when the system time is changed. The instant is taken on the
    // first call, not at process start, so a late first call shortens the measured uptime.
    static const auto started = std::chrono::steady_clock::now();
    return started;
}

std::string dialect_refusal(std::string_view build, std::uint32_t peer, std::uint32_t ours) {
    // With build "1.2", peer 8 and ours 9 the text is "control peer (build 1.2) speaks control v8,
    // this build speaks v9".
    return fmt::format("control peer (build {}) {}{}{}{}", build, kSpeaksControl, peer, kRefusalOurs, ours);
}

namespace {

std::optional<std::uint32_t> parse_u32(std::string_view s) {
    // std::from_chars rejects a plus sign, so one is removed first: "+9" gives 9, while "+" alone
    // and "++9" give nothing.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must use up the whole text and fit 32 bits, so "9x" and "4294967296" are both
    // refused.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<DialectRefusal> parse_dialect_refusal(std::string_view text) {
    // Text before the first match is skipped, which is how prefixes are tolerated. A later
    // occurrence is not tried if the first one fails to parse.
    auto start = text.find(kRefusalStart);
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(start + kRefusalStart.size());
    // The build string ends at the first ") ", and the next words must follow at once.
    auto close = rest.find(") ");
    if (close == std::string_view::npos) return std::nullopt;
    std::string build(rest.substr(0, close));
    rest.remove_prefix(close + 2);
    if (!rest.starts_with(kSpeaksControl)) return std::nullopt;
    rest.remove_prefix(kSpeaksControl.size());
    auto marker = rest.find(kRefusalOurs);
    if (marker == std::string_view::npos) return std::nullopt;
    // The peer's number must fill the whole space between the two fixed phrases.
    auto peer = parse_u32(rest.substr(0, marker));
    if (!peer) return std::nullopt;
    rest.remove_prefix(marker + kRefusalOurs.size());
    // Our number may be followed by other text, so just its leading digits are taken: "v9.
    // Retrying" gives 9. With no digits at all the text is not a refusal.
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    auto ours = parse_u32(rest.substr(0, digits));
    if (digits == 0 || !ours) return std::nullopt;
    return DialectRefusal{std::move(build), *peer, *ours};
}

bool is_dialect_refusal(std::string_view text) { return parse_dialect_refusal(text).has_value(); }

}  // namespace lorv_core::wire::control
