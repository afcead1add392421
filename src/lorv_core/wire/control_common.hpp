#pragma once
// What the three parts of the control channel's JSON vocabulary share
// (control_requests.hpp, control_replies.hpp, control_events.hpp): every
// enumeration is externally tagged by its snake_case name (a variant without
// fields is a bare string). Light: the codec is described in the parts'
// headers and only the .cpp files include the JSON library
// (control_codec.hpp).

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/layout/machine.hpp"

namespace lorv_core::wire::control {

using base::Result;
using layout::machine::Axis;
using layout::machine::PaneId;
using layout::machine::PaneSeed;
using layout::machine::Side;
using layout::machine::TabId;
using layout::machine::WorkspaceId;
using Bytes = std::vector<std::uint8_t>;

// Each of the vocabulary's three types, and a reply's success, is a class
// of its own over its variant, so that its copy, move, destructor and
// comparison are compiled once, in the codec's units
// (LORV_CONTROL_VARIANT_MEMBERS), not in every unit that passes one around.
// It is built, visited and compared as the variant is.
#define LORV_CONTROL_VARIANT_CLASS(Type)    \
    struct Type : Type##Variant {           \
        using Base = Type##Variant;         \
        using Base::Base;                   \
        using Base::operator=;              \
        Type();                             \
        Type(Base b) noexcept;              \
        Type(const Type&);                  \
        Type(Type&&) noexcept;              \
        Type& operator=(const Type&);       \
        Type& operator=(Type&&) noexcept;   \
        ~Type();                            \
        bool operator==(const Type&) const; \
    }

// The JSON form of a request, a reply or an event; specialised in each
// part's header.
template <class T>
Result<T> from_json(std::span<const std::uint8_t> head);

}  // namespace lorv_core::wire::control

// How the parts' headers describe their alternatives to the codec, in
// namespace lorv_core::base::json.
#define LORV_CONTROL_ALT(NS, Type, Tag, ...)                         \
    template <>                                                      \
    struct Describe<lorv_core::wire::control::NS::Type> {            \
        using T = lorv_core::wire::control::NS::Type;                \
        static constexpr std::string_view name = #Type;              \
        static constexpr std::string_view tag = Tag;                 \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
    };
#define LORV_CONTROL_NEWTYPE_OF(Full, Name, Tag, Member)                        \
    template <>                                                                 \
    struct Describe<Full> {                                                     \
        using T = Full;                                                         \
        static constexpr std::string_view name = Name;                          \
        static constexpr std::string_view tag = Tag;                            \
        static constexpr bool newtype = true;                                   \
        static constexpr auto fields = std::make_tuple(field("0", &T::Member)); \
    };
#define LORV_CONTROL_NEWTYPE(NS, Type, Tag, Member) \
    LORV_CONTROL_NEWTYPE_OF(lorv_core::wire::control::NS::Type, #Type, Tag, Member)
