#pragma once
// Which C library another machine runs, read from its own answer to
// kQuestion, and whether our server (linked against glibc, see
// kServerFloor) can run with it. The answer is the far machine's text: it
// is only read, never run, and what of it is shown is cut short.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace lorv_core::host::far_libc {

struct Version {
    unsigned major = 0;
    unsigned minor = 0;
    auto operator<=>(const Version&) const = default;
    // "2.36"
    std::string text() const;
};

// The oldest glibc our executables load with: arc4random and the packed
// relative relocations (DT_RELR) of the link both came in 2.36. The build
// fails when `lorv-server` asks for a newer one (cmake/CheckGlibcFloor.cmake
// reads this line), so a rise is made here, on purpose.
inline constexpr Version kServerFloor{2, 36};

// Asked in the far login shell; glibc's getconf answers "glibc 2.36", and
// where getconf does not know the name (musl), the loader's own banner.
// No single quote: it is sent inside one.
inline constexpr std::string_view kQuestion = "getconf GNU_LIBC_VERSION 2>/dev/null || ldd --version 2>&1 | head -n 2";

struct Libc {
    enum class Kind : std::uint8_t { Glibc, Musl, Unknown } kind = Kind::Unknown;
    Version version;    // glibc's; musl's when it said one
    std::string shown;  // "2.31", "musl 1.2.4", or the first line, cut short
    bool operator==(const Libc&) const = default;
};

// The answer to kQuestion, in any of its real shapes; anything else is
// Unknown.
Libc parse(std::string_view answer);
// Whether our server loads with it: glibc at `floor` or newer.
bool suffices(const Libc& libc, Version floor = kServerFloor);

}  // namespace lorv_core::host::far_libc
