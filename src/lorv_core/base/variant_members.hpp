#pragma once
// Copying and moving a variant's alternative by emplacing it, for the
// classes that hold a large variant and define their copy and move once, out
// of line. The variant's own copy and move construct an alternative through
// a chain of nested unions as deep as its index: as many functions as the
// square of its alternatives (about a thousand for each of them over 44),
// and its assignments also instantiate every alternative's own. A table of
// one emplace per alternative reaches it in a third of that depth.

#include <cstddef>
#include <utility>
#include <variant>

namespace lorv_core::base {

namespace detail {

template <class V, std::size_t... I>
void copy_alternative(V& to, const V& from, std::index_sequence<I...>) {
    using Copy = void (*)(V&, const V&);
    static constexpr Copy copies[] = {[](V& t, const V& f) { t.template emplace<I>(*std::get_if<I>(&f)); }...};
    copies[from.index()](to, from);
}

template <class V, std::size_t... I>
void move_alternative(V& to, V& from, std::index_sequence<I...>) {
    using Move = void (*)(V&, V&);
    static constexpr Move moves[] = {[](V& t, V& f) { t.template emplace<I>(std::move(*std::get_if<I>(&f))); }...};
    moves[from.index()](to, from);
}

}  // namespace detail

// `to` holds a copy of the alternative `from` holds. A valueless `from` (a
// copy that threw) leaves `to` as it was.
template <class V>
void copy_alternative(V& to, const V& from) {
    if (!from.valueless_by_exception())
        detail::copy_alternative(to, from, std::make_index_sequence<std::variant_size_v<V>>());
}

// `to` holds the alternative `from` held, moved.
template <class V>
void move_alternative(V& to, V& from) {
    if (!from.valueless_by_exception())
        detail::move_alternative(to, from, std::make_index_sequence<std::variant_size_v<V>>());
}

}  // namespace lorv_core::base
