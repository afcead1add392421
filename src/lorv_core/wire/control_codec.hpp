#pragma once
// Helpers shared by the control vocabulary's encoders, decoders and debug
// forms (heavy: .cpp files only). Requests, replies and events are coded in
// units of their own, so that no single unit instantiates the codec of all
// three.

#include <string>
#include <tuple>
#include <type_traits>
#include <variant>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/variant_members.hpp"
#include "lorv_core/wire/control_events.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"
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

namespace lorv_core::wire::control::detail {

template <class T>
Result<Bytes> encode(const T& value) {
    auto bytes = protocol::to_json(value);
    if (!bytes) return std::unexpected(base::Error(base::ErrorKind::InvalidData, bytes.error().message()));
    return bytes;
}

template <class T>
Result<T> decode(std::span<const std::uint8_t> head) {
    auto r = protocol::from_json<T>(head);
    if (!r) return std::unexpected(base::Error(base::ErrorKind::InvalidData, r.error().message()));
    return r;
}

// "Name", "Name(value)" for an alternative with one unnamed value, or
// "Name { key: value, ... }"; values shown in their JSON form.
template <class A>
std::string alt_debug(const A& a) {
    namespace json = base::json;
    if constexpr (json::NewtypeAlternative<A>) {
        const auto& f = std::get<0>(json::Describe<A>::fields);
        using M = std::remove_cvref_t<decltype(a.*(f.member))>;
        return std::string(json::Describe<A>::name) + "(" + json::dump(json::Codec<M>::write(a.*(f.member))) + ")";
    } else {
        return json::debug_record(a);
    }
}

template <class V>
std::string variant_debug(const V& v) {
    return std::visit([](const auto& a) { return alt_debug(a); }, v);
}

}  // namespace lorv_core::wire::control::detail

// The JSON forms of one vocabulary (ControlRequest, ControlReply or
// ControlEvent), expanded in namespace lorv_core::wire::control of its unit;
// the writing and the reading apart, for a vocabulary whose two are large
// enough to be compiled in units of their own.
#define LORV_CONTROL_JSON_WRITE(Type) \
    Result<Bytes> to_json(const Type& value) { return detail::encode(value); }
#define LORV_CONTROL_JSON_READ(Type)                                   \
    template <>                                                        \
    Result<Type> from_json<Type>(std::span<const std::uint8_t> head) { \
        return detail::decode<Type>(head);                             \
    }
#define LORV_CONTROL_JSON_FORMS(Type) \
    LORV_CONTROL_JSON_WRITE(Type)     \
    LORV_CONTROL_JSON_READ(Type)

// The special members of one vocabulary's class over its variant: its
// alternative copied and moved by emplacing it (base/variant_members.hpp).
#define LORV_CONTROL_VARIANT_MEMBERS(Type)                                             \
    Type::Type() = default;                                                            \
    Type::Type(Base b) noexcept : Base() { base::move_alternative<Base>(*this, b); }   \
    Type::Type(const Type& o) : Base() { base::copy_alternative<Base>(*this, o); }     \
    Type::Type(Type&& o) noexcept : Base() { base::move_alternative<Base>(*this, o); } \
    Type& Type::operator=(const Type& o) {                                             \
        if (this != &o) base::copy_alternative<Base>(*this, o);                        \
        return *this;                                                                  \
    }                                                                                  \
    Type& Type::operator=(Type&& o) noexcept {                                         \
        if (this != &o) base::move_alternative<Base>(*this, o);                        \
        return *this;                                                                  \
    }                                                                                  \
    Type::~Type() = default;                                                           \
    bool Type::operator==(const Type& o) const {                                       \
        return static_cast<const Base&>(*this) == static_cast<const Base&>(o);         \
    }
