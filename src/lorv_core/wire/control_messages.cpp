// The mapping between local error kinds and wire error kinds, the debug
// forms of errors and replies, and the codecs of raw JSON and git chunks.
// Requests, replies and events are coded in control_requests.cpp,
// control_replies.cpp and control_events.cpp.

#include "lorv_core/wire/control_codec.hpp"

#include "lorv_core/base/base64.hpp"

namespace lorv_core::wire::control {

namespace json = base::json;
using base::Error;
using base::ErrorKind;

// Both parts are printed as JSON, so the kind appears under its wire name and the message is
// quoted and escaped: WireError { kind: "not_found", msg: "gone" }.
std::string debug(const WireError& e) {
    return fmt::format("WireError {{ kind: {}, msg: {} }}", json::dump(json::to_value(e.kind)),
                       json::dump(json::Value(e.msg)));
}
std::string debug(const ControlReply& r) {
    // The variant has two alternatives, so when it is not the ok body std::get on the error body
    // can be relied on.
    if (auto* ok = std::get_if<ReplyOkBody>(&r)) return "Ok(" + debug(ok->value) + ")";
    return "Err(" + debug(std::get<ReplyErrBody>(r).value) + ")";
}

std::string_view wire_name(const ControlRequest& r) { return json::tag_of(r); }
std::string_view wire_name(const ReplyOk& r) { return json::tag_of(r); }

// Local kinds are folded into the smaller wire set. GitUnavailable never comes out of this
// mapping; code that wants it has to set it itself.
WireError WireError::from_io(const Error& error) {
    WireErrorKind kind = WireErrorKind::Other;
    switch (error.kind()) {
        case ErrorKind::NotFound: kind = WireErrorKind::NotFound; break;
        case ErrorKind::PermissionDenied: kind = WireErrorKind::PermissionDenied; break;
        case ErrorKind::AlreadyExists: kind = WireErrorKind::AlreadyExists; break;
        case ErrorKind::InvalidInput: kind = WireErrorKind::InvalidInput; break;
        case ErrorKind::NotADirectory: kind = WireErrorKind::NotADirectory; break;
        case ErrorKind::IsADirectory: kind = WireErrorKind::IsADirectory; break;
        case ErrorKind::DirectoryNotEmpty: kind = WireErrorKind::DirectoryNotEmpty; break;
        case ErrorKind::FileTooLarge: kind = WireErrorKind::FileTooLarge; break;
        case ErrorKind::TimedOut: kind = WireErrorKind::TimedOut; break;
        // Three ways of losing a connection share one wire kind, so after a round trip a
        // BrokenPipe comes back from into_io() as ConnectionReset.
        case ErrorKind::ConnectionReset:
        case ErrorKind::BrokenPipe:
        case ErrorKind::UnexpectedEof: kind = WireErrorKind::ConnectionReset; break;
        // A kind without a wire counterpart stays Other, and the message is what still tells it
        // apart.
        default: break;
    }
    std::string msg = error.message();
    // An error without text gets the description of its original kind, read before the mapping
    // loses it.
    if (msg.empty()) msg = std::string(base::error_kind_description(error.kind()));
    return WireError{kind, std::move(msg)};
}

// Callable on an rvalue only, because the message is moved out of the object.
Error WireError::into_io() && {
    ErrorKind k = ErrorKind::Other;
    switch (kind) {
        case WireErrorKind::NotFound:
        // GitUnavailable has no local kind, so it turns into NotFound and cannot be told from a
        // missing file by kind afterwards.
        case WireErrorKind::GitUnavailable: k = ErrorKind::NotFound; break;
        case WireErrorKind::PermissionDenied: k = ErrorKind::PermissionDenied; break;
        case WireErrorKind::AlreadyExists: k = ErrorKind::AlreadyExists; break;
        case WireErrorKind::InvalidInput: k = ErrorKind::InvalidInput; break;
        case WireErrorKind::NotADirectory: k = ErrorKind::NotADirectory; break;
        case WireErrorKind::IsADirectory: k = ErrorKind::IsADirectory; break;
        case WireErrorKind::DirectoryNotEmpty: k = ErrorKind::DirectoryNotEmpty; break;
        case WireErrorKind::FileTooLarge: k = ErrorKind::FileTooLarge; break;
        case WireErrorKind::TimedOut: k = ErrorKind::TimedOut; break;
        case WireErrorKind::ConnectionReset: k = ErrorKind::ConnectionReset; break;
        case WireErrorKind::Other: k = ErrorKind::Other; break;
    }
    return Error(k, std::move(msg));
}

}  // namespace lorv_core::wire::control

namespace lorv_core::base::json {

using wire::control::RawJson;
using wire::control::event::GitChunk;

// Keeps the value as dumped text, so spacing in the received JSON is not preserved.
Result<RawJson> Codec<RawJson>::read(const Value& v) { return RawJson{dump(v)}; }

Value Codec<RawJson>::write(const RawJson& r) {
    // The text is parsed again so that it is embedded as a JSON value and not as a quoted string.
    // Text that does not parse is written as a default Value.
    auto v = parse(r.text);
    return v ? std::move(*v) : Value();
}

// Accepts an object with both keys or an array [id, bytes] in field order. Other keys in an object
// are ignored.
Result<GitChunk> Codec<GitChunk>::read(const Value& v) {
    if (!v.is_object() && !v.is_array()) return std::unexpected(invalid_type(v, "struct GitChunk"));
    const Value* id = nullptr;
    const Value* bytes = nullptr;
    if (v.is_array()) {
        // The array form must have exactly two elements; too few and too many are reported with
        // different expectations.
        if (v.size() < 2) return std::unexpected(invalid_length(v.size(), "struct GitChunk with 2 elements"));
        if (v.size() > 2) return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
        id = &v[0];
        bytes = &v[1];
    } else {
        auto i = v.find("id");
        auto b = v.find("bytes");
        if (i == v.end()) return std::unexpected(missing_field("id"));
        if (b == v.end()) return std::unexpected(missing_field("bytes"));
        // The pointers refer into `v`, so both input forms share the decoding below without
        // copying a value.
        id = &*i;
        bytes = &*b;
    }
    GitChunk out;
    out.id = LORV_TRY(Codec<std::uint64_t>::read(*id));
    // Here the base64 text becomes raw bytes; a bad id has already been reported by this point.
    out.bytes = LORV_TRY(base64::deserialize(*bytes));
    return out;
}

// Always writes the object form, though read() also takes the array.
Value Codec<GitChunk>::write(const GitChunk& c) {
    Value o = Value::object();
    o["id"] = c.id;
    o["bytes"] = base64::serialize(c.bytes);
    return o;
}

}  // namespace lorv_core::base::json
