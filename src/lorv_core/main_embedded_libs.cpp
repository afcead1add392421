// The compiled parts of fmt and toml++, built into the `lorv` and
// `lorv-server` executables.
//
// Debian ships both only as shared libraries, and each of them pulls in the
// shared C++ runtime. `lorv` is started once per command, often many times in
// a script or a prompt, and binding the symbols of those libraries at every
// start cost more than the work of most commands; `lorv-server` is copied to
// other machines, which may have neither library, or other versions of them.
// With these definitions in the executable (and the C++ runtime and the
// other libraries linked from their static archives) each loads nothing but
// the C library.

// fmt: the non-template functions come with format-inl.h; the templates the
// rest of the program expects to find compiled are instantiated here, as the
// library's own build does.
#include <fmt/format-inl.h>

FMT_BEGIN_NAMESPACE
namespace detail {
template FMT_API auto dragonbox::to_decimal(float x) noexcept -> dragonbox::decimal_fp<float>;
template FMT_API auto dragonbox::to_decimal(double x) noexcept -> dragonbox::decimal_fp<double>;
template FMT_API locale_ref::locale_ref(const std::locale& loc);
template FMT_API auto locale_ref::get<std::locale>() const -> std::locale;
template FMT_API auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
template FMT_API auto decimal_point_impl(locale_ref) -> char;
template FMT_API void buffer<char>::append(const char*, const char*);
}  // namespace detail
FMT_END_NAMESPACE

// toml++: its documented switch for compiling the implementation into one
// translation unit of a program.
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
