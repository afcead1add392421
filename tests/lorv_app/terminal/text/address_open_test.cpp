// Which addresses a modifier-click hands on: web, mail and FTP addresses,
// files and folders of this computer, and nothing else.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "lorv_app/terminal/text/address_open.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_app::terminal::text;

// Runs address_action on whole addresses, then the two helpers that take an address apart.
// address_action gets the address and this machine's host name, and its result holds one of three
// types: a web address to pass on, a local path to open, or a refusal with its text. For file
// addresses the result depends on what exists at the path, so the first test builds real files.
// The helpers return std::nullopt for input they cannot use, and local_file_path answers for paths
// that need not exist.
TEST(AddressOpen, OnlyWebMailFtpAndLocalFilesAreOpened) {
    lorv_testing::TempDir dir;
    lorv_testing::write_file(dir / "notes file.txt", "x");
    // A pipe exists at its path but is neither a regular file nor a folder, so it shows that
    // existence alone is not enough to open a link.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::string base = "file://" + dir.path().string();
    struct Case {
        std::string url;
        AddressAction want;
    };
    // Web addresses come back as written, "HTTP" included, while refusals name the scheme in lower
    // case. Local paths come back percent-decoded and without the fragment, so
    // "/notes%20file.txt#x" becomes "/notes file.txt".
    const std::vector<Case> cases = {
        {"https://example.org/a?b#c", OpenWebAddress{"https://example.org/a?b#c"}},
        {"HTTP://example.org", OpenWebAddress{"HTTP://example.org"}},
        {"mailto:me@example.org", OpenWebAddress{"mailto:me@example.org"}},
        {"ftp://ftp.example.org/pub", OpenWebAddress{"ftp://ftp.example.org/pub"}},
        {base + "/notes%20file.txt", OpenLocalFile{(dir / "notes file.txt").string()}},
        {"file://localhost" + dir.path().string(), OpenLocalFile{dir.path().string()}},
        {"file://this-box" + dir.path().string() + "/notes%20file.txt#x", OpenLocalFile{(dir / "notes file.txt").string()}},
        {"file:" + dir.path().string(), OpenLocalFile{dir.path().string()}},
        {"javascript:alert(1)", RefusedAddress{"Links of the kind “javascript:” are not opened: lorv opens web, mail and "
                                               "FTP addresses, and files and folders of this computer."}},
        {"VBScript:msgbox", RefusedAddress{"Links of the kind “vbscript:” are not opened: lorv opens web, mail and "
                                           "FTP addresses, and files and folders of this computer."}},
        {"data:text/html,<b>x</b>", RefusedAddress{"Links of the kind “data:” are not opened: lorv opens web, mail "
                                                   "and FTP addresses, and files and folders of this computer."}},
        {"x-man-page://1/ls", RefusedAddress{"Links of the kind “x-man-page:” are not opened: lorv opens web, mail "
                                             "and FTP addresses, and files and folders of this computer."}},
        {"file:///dev/zero", RefusedAddress{"/dev/zero is not a file or folder of this computer, so the link is not opened."}},
        {base + "/pipe", RefusedAddress{(dir / "pipe").string() +
                                        " is not a file or folder of this computer, so the link is not opened."}},
        {base + "/missing", RefusedAddress{(dir / "missing").string() +
                                           " is not a file or folder of this computer, so the link is not opened."}},
        {"file://elsewhere/etc/hosts", RefusedAddress{"file://elsewhere/etc/hosts is not a file or folder of this "
                                                      "computer, so the link is not opened."}},
        {"/etc/hosts", RefusedAddress{"This link names no scheme, so it is not opened."}},
        {"", RefusedAddress{"This link names no scheme, so it is not opened."}},
    };
    for (const auto& c : cases) EXPECT_EQ(address_action(c.url, "this-box"), c.want) << c.url;
}

TEST(AddressOpen, LocalPathsOfFileAddresses) {
    EXPECT_EQ(local_file_path("file:///a%2Fb/c%00d", ""), std::nullopt);  // a NUL cuts no path short
    EXPECT_EQ(local_file_path("file:///a%20b/c", ""), std::optional<std::string>("/a b/c"));
    // The host "localhost" is matched without regard to case.
    EXPECT_EQ(local_file_path("file://LOCALHOST/x", ""), std::optional<std::string>("/x"));
    // The host matches here, so the result rests on the lack of a path.
    EXPECT_EQ(local_file_path("file://host", "host"), std::nullopt);  // no path at all
    // The form without slashes after "file:" still needs an absolute path.
    EXPECT_EQ(local_file_path("file:relative", ""), std::nullopt);
    EXPECT_EQ(address_scheme("Git+SSH://x"), std::optional<std::string>("git+ssh"));
    // A scheme cannot begin with a digit.
    EXPECT_EQ(address_scheme("1http://x"), std::nullopt);
}

}  // namespace
