/*
 * Checks how an error gathers context on its way up and how system error numbers become kinds and
 * text. Two small helpers imitate a call chain: the inner one fails, the outer one adds a context
 * and passes the failure on. The tests then read the result back as rendered text, kind, bare
 * message and errno.
 */
#include "lorv_core/base/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::Result;

namespace {

Result<int> parse_port(bool ok) {
    if (!ok) return lorv_core::base::fail(ErrorKind::InvalidInput, "port out of range");
    return 22;
}

Result<int> connect(bool ok) {
    // On failure LORV_TRY returns from connect with the error, so the addition below runs only
    // with a port: 22 gives 23.
    int port = LORV_TRY(lorv_core::base::with_context(parse_port(ok), "reading profile"));
    return port + 1;
}

}  // namespace

TEST(Error, ContextChainRendersOutermostFirst) {
    auto r = connect(false);
    ASSERT_FALSE(r);
    // Contexts are put in front, so the last one added is read first, while kind and message stay
    // those of the innermost failure.
    auto e = std::move(r.error()).context("connect");
    EXPECT_EQ(e.to_string(), "connect: reading profile: port out of range");
    EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(e.message(), "port out of range");
    ASSERT_TRUE(connect(true));
    EXPECT_EQ(*connect(true), 23);
}

TEST(Error, OsErrorsMapToKinds) {
    struct Case {
        int err;
        ErrorKind kind;
        std::string text;
    } cases[] = {
        {ENOENT, ErrorKind::NotFound, "No such file or directory (os error 2)"},
        {EACCES, ErrorKind::PermissionDenied, "Permission denied (os error 13)"},
        {EEXIST, ErrorKind::AlreadyExists, "File exists (os error 17)"},
        {ECONNREFUSED, ErrorKind::ConnectionRefused, "Connection refused (os error 111)"},
        {ENOTEMPTY, ErrorKind::DirectoryNotEmpty, "Directory not empty (os error 39)"},
        {EXDEV, ErrorKind::Other, "Invalid cross-device link (os error 18)"},
    };
    // EXDEV has no kind of its own here and becomes Other, yet its number and text are still kept.
    // The expected numbers are those of Linux.
    for (const auto& c : cases) {
        Error e = Error::os(c.err);
        EXPECT_EQ(e.kind(), c.kind) << c.err;
        EXPECT_EQ(e.to_string(), c.text);
        EXPECT_EQ(e.os_errno(), c.err);
    }
    EXPECT_EQ(Error::os(ENOENT, "open config.json").to_string(),
              "open config.json: No such file or directory (os error 2)");
}

TEST(Error, KindNamesAreSnakeCase) {
    EXPECT_EQ(lorv_core::base::error_kind_name(ErrorKind::NotFound), "not_found");
    EXPECT_EQ(lorv_core::base::error_kind_name(ErrorKind::UnexpectedEof), "unexpected_eof");
    // With an empty message the kind speaks for itself, in words with a space and not in the
    // snake_case name.
    EXPECT_EQ(Error(ErrorKind::TimedOut, "").to_string(), "timed out");
}
