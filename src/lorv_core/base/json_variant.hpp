#pragma once
// The codec of externally tagged enums (a variant, or a class of its own
// over one): the last part of json.hpp, which includes it, in a file of its
// own to keep each under the house size.

#include <string_view>
#include <variant>

#include "lorv_core/base/json.hpp"

namespace lorv_core::base::json {

// --- externally tagged enums --------------------------------------------------

template <class T>
concept NewtypeAlternative = requires { requires Describe<T>::newtype; };

template <class... Ts>
struct Codec<std::variant<Ts...>> {
    using V = std::variant<Ts...>;
    static constexpr std::array<std::string_view, sizeof...(Ts)> tags{Describe<Ts>::tag...};

    static std::string type_name() {
        if constexpr (requires { Describe<V>::name; })
            return "enum " + std::string(Describe<V>::name);
        else
            return "enum";
    }

    static Result<V> read(const Value& v) {
        V out;
        if (auto r = read_into(v, out); !r) return std::unexpected(std::move(r.error()));
        return out;
    }

    // Reads into a variant that exists, by emplacing the alternative read:
    // the variant's converting constructors build an alternative through a
    // chain of nested unions as deep as its index, as many functions as the
    // square of its alternatives, while emplacing reaches it in a third of
    // that depth. A class over a variant reads through this, so that its own
    // moves, out of line, are all it needs of the variant's. The alternative
    // is read in place, so a failure leaves `out` holding part of it.
    static Result<void> read_into(const Value& v, V& out) {
        if (v.is_string()) return read_tagged(v.get_ref<const std::string&>(), nullptr, out);
        if (v.is_object()) {
            if (v.size() != 1) return std::unexpected(invalid_length(v.size(), "map with a single key"));
            auto it = v.begin();
            return read_tagged(it.key(), &it.value(), out);
        }
        return std::unexpected(invalid_type(v, type_name()));
    }

    static Value write(const V& v) {
        return std::visit(
            [](const auto& alt) -> Value {
                using A = std::remove_cvref_t<decltype(alt)>;
                std::string tag(Describe<A>::tag);
                if constexpr (detail::field_count<A>() == 0) {
                    return tag;
                } else if constexpr (NewtypeAlternative<A>) {
                    const auto& f = std::get<0>(Describe<A>::fields);
                    using M = std::remove_cvref_t<decltype(alt.*(f.member))>;
                    Value o = Value::object();
                    o[tag] = Codec<M>::write(alt.*(f.member));
                    return o;
                } else {
                    Value o = Value::object();
                    o[tag] = Codec<A>::write(alt);
                    return o;
                }
            },
            v);
    }

private:
    template <class A>
    static Result<void> read_alternative(const Value* content, V& out) {
        if constexpr (detail::field_count<A>() == 0) {
            if (content && !content->is_null()) return std::unexpected(invalid_type(*content, "unit variant"));
            out.template emplace<A>();
        } else if constexpr (NewtypeAlternative<A>) {
            if (!content) return std::unexpected(custom("invalid type: unit variant, expected newtype variant"));
            // The variant is the reader's own until the read succeeds: one
            // that failed is dropped, so the alternative is read in place.
            const auto& f = std::get<0>(Describe<A>::fields);
            using M = std::remove_cvref_t<decltype(std::declval<A>().*(f.member))>;
            return detail::read_member<M>(&(out.template emplace<A>().*(f.member)), *content);
        } else {
            if (!content) return std::unexpected(custom("invalid type: unit variant, expected struct variant"));
            if constexpr (GenericRecord<A>) {
                return detail::read_in_place(out.template emplace<A>(), *content);
            } else {
                auto r = Codec<A>::read(*content);
                if (!r) return std::unexpected(std::move(r.error()));
                out.template emplace<A>(std::move(*r));
            }
        }
        return {};
    }

    static Result<void> read_tagged(const std::string& tag, const Value* content, V& out) {
        Result<void> status;
        bool found = false;
        ((!found && Describe<Ts>::tag == tag ? (found = true, status = read_alternative<Ts>(content, out), 0) : 0), ...);
        if (!found) return std::unexpected(unknown_variant(tag, tags.data(), tags.size()));
        return status;
    }
};

// A class of its own over a variant (its special members defined in one
// unit, so that every unit copying one does not instantiate the variant's),
// coded as its variant.
template <class T>
concept VariantClass = requires { typename T::Base; }
&&std::is_base_of_v<typename T::Base, T> &&
    !std::is_same_v<T, typename T::Base>;

template <VariantClass T>
struct Codec<T> {
    static Result<T> read(const Value& v) {
        T out;
        if (auto r = Codec<typename T::Base>::read_into(v, out); !r) return std::unexpected(std::move(r.error()));
        return out;
    }
    static Value write(const T& v) { return Codec<typename T::Base>::write(v); }
};

// The tag of a variant's active alternative.
template <class... Ts>
std::string_view tag_of(const std::variant<Ts...>& v) {
    return std::visit([](const auto& a) { return Describe<std::remove_cvref_t<decltype(a)>>::tag; }, v);
}

}  // namespace lorv_core::base::json
