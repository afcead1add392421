// JSON and debug forms of the control vocabulary, and the mapping between
// local error kinds and wire error kinds.

#include "lorv_core/wire/control_messages.hpp"

#include <fmt/format.h>

#include "lorv_core/base/base64.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/wire/json_payload.hpp"

namespace lorv_core::base::json {

template <class T>
struct Codec<layout::machine::Box<T>> {
    static Result<layout::machine::Box<T>> read(const Value& v) {
        auto r = Codec<T>::read(v);
        if (!r) return std::unexpected(std::move(r.error()));
        return layout::machine::Box<T>(std::move(*r));
    }
    static Value write(const layout::machine::Box<T>& b) { return Codec<T>::write(*b); }
};

}  // namespace lorv_core::base::json

namespace lorv_core::wire::control {

namespace json = base::json;
using base::Error;
using base::ErrorKind;

namespace {

template <class T>
Result<Bytes> encode(const T& value) {
    auto bytes = protocol::to_json(value);
    if (!bytes) return std::unexpected(Error(ErrorKind::InvalidData, bytes.error().message()));
    return bytes;
}

template <class T>
Result<T> decode(std::span<const std::uint8_t> head) {
    auto r = protocol::from_json<T>(head);
    if (!r) return std::unexpected(Error(ErrorKind::InvalidData, r.error().message()));
    return r;
}

// "Name", "Name(value)" for an alternative with one unnamed value, or
// "Name { key: value, ... }"; values shown in their JSON form.
template <class A>
std::string alt_debug(const A& a) {
    std::string out(json::Describe<A>::name);
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(json::Describe<A>::fields)>>;
    if constexpr (n == 0) {
        return out;
    } else if constexpr (json::NewtypeAlternative<A>) {
        const auto& f = std::get<0>(json::Describe<A>::fields);
        using M = std::remove_cvref_t<decltype(a.*(f.member))>;
        return out + "(" + json::dump(json::Codec<M>::write(a.*(f.member))) + ")";
    } else {
        out += " {";
        bool first = true;
        std::apply(
            [&](const auto&... f) {
                ((out += fmt::format("{} {}: {}", first ? "" : ",", f.key,
                                     json::dump(json::to_value(a.*(f.member)))),
                  first = false),
                 ...);
            },
            json::Describe<A>::fields);
        return out + " }";
    }
}

template <class V>
std::string variant_debug(const V& v) {
    return std::visit([](const auto& a) { return alt_debug(a); }, v);
}

}  // namespace

Result<Bytes> to_json(const ControlRequest& r) { return encode(r); }
Result<Bytes> to_json(const ControlReply& r) { return encode(r); }
Result<Bytes> to_json(const ControlEvent& e) { return encode(e); }

template <>
Result<ControlRequest> from_json<ControlRequest>(std::span<const std::uint8_t> head) {
    return decode<ControlRequest>(head);
}
template <>
Result<ControlReply> from_json<ControlReply>(std::span<const std::uint8_t> head) {
    return decode<ControlReply>(head);
}
template <>
Result<ControlEvent> from_json<ControlEvent>(std::span<const std::uint8_t> head) {
    return decode<ControlEvent>(head);
}

std::string debug(const ControlRequest& r) { return variant_debug(r); }
std::string debug(const ReplyOk& r) { return variant_debug(r); }
std::string debug(const WireError& e) {
    return fmt::format("WireError {{ kind: {}, msg: {} }}", json::dump(json::to_value(e.kind)),
                       json::dump(json::Value(e.msg)));
}
std::string debug(const ControlReply& r) {
    if (auto* ok = std::get_if<ReplyOkBody>(&r)) return "Ok(" + debug(ok->value) + ")";
    return "Err(" + debug(std::get<ReplyErrBody>(r).value) + ")";
}
std::string debug(const ControlEvent& e) { return variant_debug(e); }

std::string_view wire_name(const ControlRequest& r) { return json::tag_of(r); }
std::string_view wire_name(const ReplyOk& r) { return json::tag_of(r); }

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
        case ErrorKind::ConnectionReset:
        case ErrorKind::BrokenPipe:
        case ErrorKind::UnexpectedEof: kind = WireErrorKind::ConnectionReset; break;
        default: break;
    }
    std::string msg = error.message();
    if (msg.empty()) msg = std::string(base::error_kind_description(error.kind()));
    return WireError{kind, std::move(msg)};
}

Error WireError::into_io() && {
    ErrorKind k = ErrorKind::Other;
    switch (kind) {
        case WireErrorKind::NotFound:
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

Result<RawJson> Codec<RawJson>::read(const Value& v) { return RawJson{dump(v)}; }

Value Codec<RawJson>::write(const RawJson& r) {
    auto v = parse(r.text);
    return v ? std::move(*v) : Value();
}

Result<GitChunk> Codec<GitChunk>::read(const Value& v) {
    if (!v.is_object() && !v.is_array()) return std::unexpected(invalid_type(v, "struct GitChunk"));
    const Value* id = nullptr;
    const Value* bytes = nullptr;
    if (v.is_array()) {
        if (v.size() < 2) return std::unexpected(invalid_length(v.size(), "struct GitChunk with 2 elements"));
        if (v.size() > 2) return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
        id = &v[0];
        bytes = &v[1];
    } else {
        auto i = v.find("id");
        auto b = v.find("bytes");
        if (i == v.end()) return std::unexpected(missing_field("id"));
        if (b == v.end()) return std::unexpected(missing_field("bytes"));
        id = &*i;
        bytes = &*b;
    }
    GitChunk out;
    out.id = LORV_TRY(Codec<std::uint64_t>::read(*id));
    out.bytes = LORV_TRY(base64::deserialize(*bytes));
    return out;
}

Value Codec<GitChunk>::write(const GitChunk& c) {
    Value o = Value::object();
    o["id"] = c.id;
    o["bytes"] = base64::serialize(c.bytes);
    return o;
}

}  // namespace lorv_core::base::json
