#pragma once
// Declarations that tell the JSON codec how a type looks on the wire.
//
// This header is deliberately light (no JSON library): a module's header
// describes its records here, and only the .cpp files that encode or decode
// include "lorv_core/base/json.hpp".
//
//   struct ShellSpec { std::string program; std::vector<std::string> args; bool flag = false; };
//   template <> struct json::Describe<ShellSpec> {
//       static constexpr std::string_view name = "ShellSpec";
//       static constexpr auto fields = std::make_tuple(
//           json::field("program", &ShellSpec::program).required(),
//           json::field("args", &ShellSpec::args),
//           json::field("flag", &ShellSpec::flag));
//   };
//
// Records are objects with their keys in field order; on reading, unknown
// keys are skipped, a missing key keeps the value of a default-constructed
// record unless the field is required. A record may also be read from an
// array of its values in field order.
//
// Externally tagged enums are std::variant<A, B, ...> whose alternatives are
// described with a `tag`: an alternative without fields is written as the
// bare string tag, a `newtype` alternative (one field) as {"tag": value} and
// any other as {"tag": {fields}}.
//
// Plain enums list their spellings in EnumNames<E>.

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <tuple>
#include <utility>

namespace lorv_core::base {
class Error;
}

namespace lorv_core::base::json {

using Value = nlohmann::ordered_json;

// Called when a lenient field's value does not convert; the field then keeps
// its default. Receives the offending value and the conversion error.
using LenientReporter = void (*)(const Value& value, const Error& error);

enum FieldFlag : unsigned {
    kRequired = 1u << 0,    // missing key -> "missing field `key`"
    kSkipIfNone = 1u << 1,  // an empty optional is left out when writing
    kLenient = 1u << 2,     // a value that does not convert -> default + report
};

template <class Owner, class Member>
struct Field {
    std::string_view key;
    Member Owner::*member;
    unsigned flags = 0;
    LenientReporter reporter = nullptr;

    constexpr Field required() const { return with(kRequired); }
    constexpr Field skip_if_none() const { return with(kSkipIfNone); }
    constexpr Field lenient(LenientReporter r) const {
        Field f = with(kLenient);
        f.reporter = r;
        return f;
    }

private:
    constexpr Field with(unsigned flag) const {
        Field f = *this;
        f.flags |= flag;
        return f;
    }
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*member) {
    return Field<Owner, Member>{key, member};
}

// Specialise for records and variant alternatives:
//   static constexpr std::string_view name;   // type name used in messages
//   static constexpr std::string_view tag;    // only for variant alternatives
//   static constexpr bool newtype = true;     // optional, alternative with one field
//   static constexpr auto fields = std::make_tuple(field(...), ...);
// A variant type itself may specialise it with just `name`.
template <class T>
struct Describe;

// Specialise for plain enums:
//   static constexpr std::string_view name = "AgentStatus";
//   static constexpr std::array<std::pair<E, std::string_view>, N> values{{...}};
template <class E>
struct EnumNames;

// How a type is read from and written to a Value. The generic forms (numbers,
// strings, optionals, vectors, maps, described records, enums, variants) live
// in json.hpp; a type with its own wire form declares a specialisation with
//   static Result<T> read(const Value&);  static Value write(const T&);
// in its header and defines it in its .cpp.
template <class T>
struct Codec;

template <class T>
concept Described = requires { Describe<T>::fields; };

template <class T>
concept NamedEnum = requires { EnumNames<T>::values; };

}  // namespace lorv_core::base::json
