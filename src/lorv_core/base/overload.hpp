#pragma once
// Visitor made of lambdas, for std::visit over the tagged variants.

namespace lorv_core::base {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace lorv_core::base
