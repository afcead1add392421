// A far machine's C library, read from what getconf or ldd printed there.

#include <gtest/gtest.h>

#include "lorv_core/host/far_libc.hpp"

namespace {

using namespace lorv_core::host::far_libc;
using Kind = Libc::Kind;

// Each row gives one raw answer and the kind, version and text that parse must draw from it.
// Version holds two numbers, so "glibc 2.39.9000" gives {2, 39} and musl's "Version 1.2.4" gives
// {1, 2}, while the text shown for musl keeps the full 1.2.4. An unrecognised answer keeps an
// empty version and is shown without its line end, control bytes turned into spaces, bytes that
// are not UTF-8 replaced by U+FFFD, and 200 characters cut to 60.
TEST(FarLibc, ReadsEachShapeOfTheAnswer) {
    struct Case {
        std::string answer;
        Kind kind;
        Version version;
        std::string shown;
    } cases[] = {
        // getconf GNU_LIBC_VERSION
        {"glibc 2.36\n", Kind::Glibc, {2, 36}, "2.36"},
        {"glibc 2.31", Kind::Glibc, {2, 31}, "2.31"},
        {"glibc 2.17\r\n", Kind::Glibc, {2, 17}, "2.17"},
        {"glibc 2.39.9000\n", Kind::Glibc, {2, 39}, "2.39"},
        // ldd --version | head -n 2, as distributions print it
        {"ldd (Debian GLIBC 2.31-13+deb11u11) 2.31\nCopyright (C) 2020 Free Software Foundation, Inc.\n", Kind::Glibc,
         {2, 31}, "2.31"},
        {"ldd (Ubuntu GLIBC 2.35-0ubuntu3.8) 2.35\nCopyright (C) 2022 Free Software Foundation, Inc.\n", Kind::Glibc,
         {2, 35}, "2.35"},
        {"ldd (GNU libc) 2.28\n", Kind::Glibc, {2, 28}, "2.28"},
        // musl's loader answers on standard error, exit status 1
        {"musl libc (x86_64)\nVersion 1.2.4\nDynamic Program Loader\nUsage: ldd [options] [--] pathname\n", Kind::Musl,
         {1, 2}, "musl 1.2.4"},
        {"musl libc (aarch64)\n", Kind::Musl, {}, "musl"},
        // anything else
        {"", Kind::Unknown, {}, ""},
        {"\n\n  \n", Kind::Unknown, {}, ""},
        {"sh: 1: ldd: not found\n", Kind::Unknown, {}, "sh: 1: ldd: not found"},
        {"glibc two.thirty\n", Kind::Unknown, {}, "glibc two.thirty"},
        {"glibc 2.\n", Kind::Unknown, {}, "glibc 2."},
        {"glibc 99999999999.1\n", Kind::Unknown, {}, "glibc 99999999999.1"},
        {"ldd (GNU libc) unknown\n", Kind::Unknown, {}, "ldd (GNU libc) unknown"},
        {"\x1b]0;title\x07glibc 2.36", Kind::Unknown, {}, " ]0;title glibc 2.36"},
        {std::string(200, 'x'), Kind::Unknown, {}, std::string(60, 'x')},
        {"\xff\xfe glibc", Kind::Unknown, {}, "\xef\xbf\xbd\xef\xbf\xbd glibc"},
    };
    for (const auto& c : cases) {
        const Libc l = parse(c.answer);
        EXPECT_EQ(l.kind, c.kind) << c.answer;
        EXPECT_EQ(l.version, c.version) << c.answer;
        EXPECT_EQ(l.shown, c.shown) << c.answer;
    }
}

// Without a second argument the floor is 2.36. The numbers compare in order: 3.0 passes although
// its minor 0 is below 36, and 1.99 fails although 99 is above it.
TEST(FarLibc, OnlyGlibcAtTheFloorOrNewerSuffices) {
    EXPECT_TRUE(suffices(parse("glibc 2.36")));
    EXPECT_TRUE(suffices(parse("glibc 3.0")));
    EXPECT_FALSE(suffices(parse("glibc 2.35")));
    EXPECT_FALSE(suffices(parse("glibc 1.99")));
    // musl numbers its versions on its own scale.
    EXPECT_FALSE(suffices(parse("musl libc (x86_64)\nVersion 3.0.0\n")));
    // An empty answer parses as Unknown, which must not pass as new enough.
    EXPECT_FALSE(suffices(parse("")));
    // The bound is inclusive: 2.31 meets a floor of 2.31, though it would fail the default one.
    EXPECT_TRUE(suffices(parse("glibc 2.31"), Version{2, 31}));
    EXPECT_EQ(kServerFloor.text(), "2.36");
}

}  // namespace
