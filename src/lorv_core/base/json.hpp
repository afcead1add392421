#pragma once
// Strict JSON reading and writing, and the generic codec driven by the
// declarations of json_describe.hpp.
//
// Reading refuses a key given twice ("duplicate field `x`"), nesting deeper
// than 128 levels and anything but whitespace after the value ("trailing
// characters"); syntax errors carry "at line L column C". Every failure is an
// Error of kind InvalidData with the reader's message.
//
// Writing keeps declared key order; compact, or pretty with two spaces and
// no final newline; floats in the shortest form that reads back the same.

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"

namespace lorv_core::base::json {

struct ParseOptions {
    bool skip_bom = false;
    std::size_t max_depth = 128;
};

Result<Value> parse(std::string_view text, ParseOptions options = {});
std::string dump(const Value& value, bool pretty = false);

// --- messages in the reader's words -------------------------------------

// How a value shows in "invalid type: {unexpected}, expected {what}".
std::string describe_value(const Value& value);
Error invalid_type(const Value& value, std::string_view expected);
Error invalid_value(const Value& value, std::string_view expected);
Error invalid_length(std::size_t len, std::string_view expected);
Error missing_field(std::string_view key);
Error unknown_variant(std::string_view got, const std::string_view* names, std::size_t count);
Error custom(std::string message);

// --- the codec ------------------------------------------------------------

template <class T>
struct Codec;

// A described record read and written by the generic codec, not by a
// codec of its own.
template <class T>
concept GenericRecord = Described<T> && requires { Codec<T>::generic_record; };

namespace detail {
// Reads a generic record into `out`, made by T{}, in place: no result of its
// own type, whose members every record would otherwise compile. On a failure
// `out` may hold part of what was read.
template <GenericRecord T>
Result<void> read_in_place(T& out, const Value& v);
}  // namespace detail

template <class T>
Result<T> from_value(const Value& v) {
    return Codec<T>::read(v);
}

template <class T>
Value to_value(const T& t) {
    return Codec<T>::write(t);
}

template <class T>
Result<T> from_str(std::string_view text, ParseOptions options = {}) {
    auto v = parse(text, options);
    if (!v) return std::unexpected(std::move(v.error()));
    return Codec<T>::read(*v);
}

template <class T>
std::string to_string(const T& t, bool pretty = false) {
    return dump(Codec<T>::write(t), pretty);
}

template <>
struct Codec<Value> {
    static Result<Value> read(const Value& v) { return v; }
    static Value write(const Value& v) { return v; }
};

template <>
struct Codec<bool> {
    static Result<bool> read(const Value& v) {
        if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
        return v.get<bool>();
    }
    static Value write(bool b) { return b; }
};

template <class T>
constexpr std::string_view int_name() {
    if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) == 1)
            return "i8";
        else if constexpr (sizeof(T) == 2)
            return "i16";
        else if constexpr (sizeof(T) == 4)
            return "i32";
        else
            return "i64";
    } else {
        if constexpr (sizeof(T) == 1)
            return "u8";
        else if constexpr (sizeof(T) == 2)
            return "u16";
        else if constexpr (sizeof(T) == 4)
            return "u32";
        else
            return "u64";
    }
}

template <class T>
requires(std::integral<T> && !std::same_as<T, bool>) struct Codec<T> {
    static Result<T> read(const Value& v) {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return std::unexpected(invalid_value(v, int_name<T>()));
            return static_cast<T>(u);
        }
        if (v.is_number_integer()) {
            auto i = v.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (i < 0) return std::unexpected(invalid_value(v, int_name<T>()));
                if (static_cast<std::uint64_t>(i) > std::numeric_limits<T>::max())
                    return std::unexpected(invalid_value(v, int_name<T>()));
            } else {
                if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max())
                    return std::unexpected(invalid_value(v, int_name<T>()));
            }
            return static_cast<T>(i);
        }
        return std::unexpected(invalid_type(v, int_name<T>()));
    }
    static Value write(T t) { return t; }
};

template <std::floating_point T>
struct Codec<T> {
    static Result<T> read(const Value& v) {
        if (!v.is_number()) return std::unexpected(invalid_type(v, sizeof(T) == 4 ? "f32" : "f64"));
        if constexpr (std::same_as<T, float>) {
            // Beyond the float range reads as infinite (a plain conversion
            // would be undefined).
            double d = v.get<double>();
            if (std::fabs(d) > std::numeric_limits<float>::max()) return d < 0 ? -HUGE_VALF : HUGE_VALF;
        }
        return v.get<T>();
    }
    static Value write(T t) {
        if constexpr (std::same_as<T, float>) {
            // Widened directly, 1.4f would be written 1.399999976158142; go
            // through the float's own shortest text instead.
            if (std::isfinite(t)) {
                char buf[32];
                auto end = std::to_chars(buf, buf + sizeof buf, t).ptr;
                double d = 0;
                std::from_chars(buf, end, d);
                return d;
            }
        }
        return t;
    }
};

template <>
struct Codec<std::string> {
    static Result<std::string> read(const Value& v) {
        if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
        return v.get<std::string>();
    }
    static Value write(const std::string& s) { return s; }
};

template <class T>
struct Codec<std::optional<T>> {
    static Result<std::optional<T>> read(const Value& v) {
        if (v.is_null()) return std::optional<T>{};
        if constexpr (GenericRecord<T>) {
            std::optional<T> out(std::in_place);
            if (auto r = detail::read_in_place(*out, v); !r) return std::unexpected(std::move(r.error()));
            return out;
        } else {
            auto r = Codec<T>::read(v);
            if (!r) return std::unexpected(std::move(r.error()));
            return std::optional<T>(std::move(*r));
        }
    }
    static Value write(const std::optional<T>& o) { return o ? Codec<T>::write(*o) : Value(nullptr); }
};

template <class T>
struct Codec<std::vector<T>> {
    static Result<std::vector<T>> read(const Value& v) {
        if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& e : v) {
            if constexpr (GenericRecord<T>) {
                if (auto r = detail::read_in_place(out.emplace_back(), e); !r)
                    return std::unexpected(std::move(r.error()));
            } else {
                auto r = Codec<T>::read(e);
                if (!r) return std::unexpected(std::move(r.error()));
                out.push_back(std::move(*r));
            }
        }
        return out;
    }
    static Value write(const std::vector<T>& xs) {
        Value a = Value::array();
        for (const auto& x : xs) a.push_back(Codec<T>::write(x));
        return a;
    }
};

namespace detail {

// Map keys are strings on the wire; integer keys are written in decimal and
// read back from it.
template <class K>
Result<K> read_key(const std::string& key) {
    if constexpr (std::same_as<K, std::string>) {
        return key;
    } else if constexpr (std::integral<K>) {
        Value parsed;
        bool ok = !key.empty() && key.find_first_not_of("-0123456789") == std::string::npos;
        if (ok) {
            parsed = Value::parse(key, nullptr, false);
            ok = parsed.is_number_integer();
        }
        if (!ok) return std::unexpected(invalid_type(Value(key), int_name<K>()));
        return Codec<K>::read(parsed);
    } else {
        return Codec<K>::read(Value(key));
    }
}

template <class K>
std::string write_key(const K& k) {
    Value v = Codec<K>::write(k);
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

template <class M>
struct MapCodec {
    using K = typename M::key_type;
    using V = typename M::mapped_type;
    static Result<M> read(const Value& v) {
        if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
        M out;
        for (const auto& [key, val] : v.items()) {
            auto k = read_key<K>(key);
            if (!k) return std::unexpected(std::move(k.error()));
            auto r = Codec<V>::read(val);
            if (!r) return std::unexpected(std::move(r.error()));
            out.insert_or_assign(std::move(*k), std::move(*r));
        }
        return out;
    }
    static Value write(const M& m) {
        Value o = Value::object();
        for (const auto& [k, val] : m) o[write_key(k)] = Codec<V>::write(val);
        return o;
    }
};

}  // namespace detail

template <class K, class V, class C, class A>
struct Codec<std::map<K, V, C, A>> : detail::MapCodec<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct Codec<std::unordered_map<K, V, H, E, A>> : detail::MapCodec<std::unordered_map<K, V, H, E, A>> {};

// --- plain enums ------------------------------------------------------------

std::string one_of(const std::string_view* names, std::size_t count);

template <NamedEnum E>
struct Codec<E> {
    static constexpr auto names() {
        constexpr auto& vals = EnumNames<E>::values;
        std::array<std::string_view, std::tuple_size_v<std::remove_cvref_t<decltype(vals)>>> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = vals[i].second;
        return out;
    }
    static Result<E> read(const Value& v) {
        if (!v.is_string())
            return std::unexpected(invalid_type(v, std::string("enum ") + std::string(EnumNames<E>::name)));
        const auto& s = v.get_ref<const std::string&>();
        for (const auto& [e, n] : EnumNames<E>::values)
            if (n == s) return e;
        static constexpr auto ns = names();
        return std::unexpected(unknown_variant(s, ns.data(), ns.size()));
    }
    static Value write(E e) {
        for (const auto& [x, n] : EnumNames<E>::values)
            if (x == e) return std::string(n);
        return nullptr;
    }
};

template <NamedEnum E>
std::string_view enum_name(E e) {
    for (const auto& [x, n] : EnumNames<E>::values)
        if (x == e) return n;
    return {};
}

template <NamedEnum E>
std::optional<E> enum_from_name(std::string_view s) {
    for (const auto& [x, n] : EnumNames<E>::values)
        if (n == s) return x;
    return std::nullopt;
}

// --- records ----------------------------------------------------------------

namespace detail {

// A record is read and written by loops compiled once (json.cpp) over a
// table of its fields. What depends on a member's type is a function per
// type, shared by every field of that type; what depends on the field is
// only where its member sits (and, for a lenient field, the default it falls
// back to). Unrolled into code of their own, the fields cost every record a
// reader and a writer per field, several times over, in each unit that
// coded it. Reading and writing have tables of their own, so that a unit
// that only writes a record does not compile its reading.
struct FieldReader {
    std::string_view key;
    unsigned flags = 0;
    LenientReporter reporter = nullptr;
    void* (*member)(void* record) = nullptr;
    Result<void> (*read)(void* member, const Value& v) = nullptr;
    // A lenient field's member set to the default record's; null otherwise.
    void (*reset)(void* record) = nullptr;
};

struct FieldWriter {
    std::string_view key;
    const void* (*member)(const void* record) = nullptr;
    Value (*write)(const void* member) = nullptr;
    // Whether an optional member left out when empty is; null otherwise.
    bool (*none)(const void* member) = nullptr;
};

template <class Field>
struct RecordTable {
    std::string_view name;
    const Field* fields = nullptr;
    std::size_t count = 0;
};

// An object by its keys, or an array of the values in field order.
Result<void> read_record(void* out, const Value& v, const RecordTable<FieldReader>& record);
Value write_record(const void* record, const RecordTable<FieldWriter>& table);
// "Name", or "Name { key: value, ... }" with every value in its JSON form.
std::string debug_record(const void* record, const RecordTable<FieldWriter>& table);

// A member is set only once its value has been read whole.
template <class M>
Result<void> read_member(void* member, const Value& v) {
    if constexpr (GenericRecord<M>) {
        M read{};
        if (auto r = read_in_place(read, v); !r) return r;
        *static_cast<M*>(member) = std::move(read);
    } else {
        auto r = Codec<M>::read(v);
        if (!r) return std::unexpected(std::move(r.error()));
        *static_cast<M*>(member) = std::move(*r);
    }
    return {};
}

template <class M>
Value write_member(const void* member) {
    return Codec<M>::write(*static_cast<const M*>(member));
}

template <class M>
bool member_none(const void* member) {
    return !static_cast<const M*>(member)->has_value();
}

template <class T>
constexpr std::size_t field_count() {
    return std::tuple_size_v<std::remove_cvref_t<decltype(Describe<T>::fields)>>;
}

template <class T, std::size_t I>
constexpr const auto& field_at() {
    return std::get<I>(Describe<T>::fields);
}

template <class T, std::size_t I>
using MemberAt = std::remove_cvref_t<decltype(std::declval<T&>().*(field_at<T, I>().member))>;

template <class T, std::size_t I>
void* member_at(void* record) {
    constexpr auto member = field_at<T, I>().member;
    return &(static_cast<T*>(record)->*member);
}

template <class T, std::size_t I>
const void* const_member_at(const void* record) {
    constexpr auto member = field_at<T, I>().member;
    return &(static_cast<const T*>(record)->*member);
}

template <class T, std::size_t I>
void reset_member(void* record) {
    constexpr auto member = field_at<T, I>().member;
    static_cast<T*>(record)->*member = T{}.*member;
}

template <class T, std::size_t I>
constexpr FieldReader field_reader() {
    constexpr const auto& f = field_at<T, I>();
    FieldReader out{f.key, f.flags, f.reporter, &member_at<T, I>, &read_member<MemberAt<T, I>>};
    if (f.flags & kLenient) out.reset = &reset_member<T, I>;
    return out;
}

template <class T, std::size_t I>
constexpr FieldWriter field_writer() {
    using M = MemberAt<T, I>;
    FieldWriter out{field_at<T, I>().key, &const_member_at<T, I>, &write_member<M>};
    if constexpr (requires(const M& m) { m.has_value(); })
        if (field_at<T, I>().flags & kSkipIfNone) out.none = &member_none<M>;
    return out;
}

template <class T, std::size_t... I>
constexpr std::array<FieldReader, sizeof...(I)> field_readers(std::index_sequence<I...>) {
    return {{field_reader<T, I>()...}};
}

template <class T, std::size_t... I>
constexpr std::array<FieldWriter, sizeof...(I)> field_writers(std::index_sequence<I...>) {
    return {{field_writer<T, I>()...}};
}

template <class T>
inline constexpr auto reader_array = field_readers<T>(std::make_index_sequence<field_count<T>()>());
template <class T>
inline constexpr auto writer_array = field_writers<T>(std::make_index_sequence<field_count<T>()>());

template <class T>
inline constexpr RecordTable<FieldReader> record_reader{Describe<T>::name, reader_array<T>.data(),
                                                        reader_array<T>.size()};
template <class T>
inline constexpr RecordTable<FieldWriter> record_writer{Describe<T>::name, writer_array<T>.data(),
                                                        writer_array<T>.size()};

template <GenericRecord T>
Result<void> read_in_place(T& out, const Value& v) {
    return read_record(&out, v, record_reader<T>);
}

}  // namespace detail

template <Described T>
struct Codec<T> {
    static constexpr bool generic_record = true;

    static Result<T> read(const Value& v) {
        T out{};
        if (auto r = detail::read_in_place(out, v); !r) return std::unexpected(std::move(r.error()));
        return out;
    }

    static Value write(const T& t) { return detail::write_record(&t, detail::record_writer<T>); }
};

// A record for logs and errors: "Name", or "Name { key: value, ... }" with
// every value (an empty optional too) in its JSON form.
template <Described T>
std::string debug_record(const T& t) {
    return detail::debug_record(&t, detail::record_writer<T>);
}

}  // namespace lorv_core::base::json

// Variants are coded by the same templates; their codec is kept apart for size.
#include "lorv_core/base/json_variant.hpp"  // IWYU pragma: export
