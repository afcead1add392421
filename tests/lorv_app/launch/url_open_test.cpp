// URLs the desktop hands over, as a table of what each becomes.

#include <gtest/gtest.h>

#include <unistd.h>

#include "lorv_app/launch/url_open.hpp"
#include "lorv_core/platform/process.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_app::launch;
using QuickConnect = lorv_core::config::ssh_profile::QuickConnect;

// Turns URLs into requests through interpret_url and compares each result with the expected
// request or error text. The first table covers man pages and SSH targets, where parts are
// percent-decoded, checked and then placed in a command or a connection. Later tests run the man
// command for real, look closer at names that begin with a dash, and use files on disk to see how
// a file URL becomes a folder to open or a program to run. The last one checks the test that tells
// URLs from plain paths.
TEST(UrlOpen, ManPagesAndSshTargets) {
    struct Case {
        std::string url;
        // Holds either the request the URL must produce or the text of the error it must fail
        // with.
        std::variant<UrlRequest, std::string> want;
    };
    for (const auto& c : std::vector<Case>{
             {"x-man-page://1/printf", ShowManPage{"man -- 1 printf"}},
             {"x-man-page://ls", ShowManPage{"man -- ls"}},
             {"x-man-page:ls", ShowManPage{"man -- ls"}},
             {"x-man-page://3/printf/extra", ShowManPage{"man -- 3 printf"}},
             {"x-man-page:///", std::string("the man-page URL has no page name")},
             {"x-man-page://-a/ls", std::string("the man-page URL names something other than a manual section and page")},
             {"x-man-page://ls%20-a", std::string("the man-page URL names something other than a manual section and page")},
             {"x-man-page://%FF", std::string("the URL has a page name that is not UTF-8")},
             {"ssh://db.example", ConnectSsh{QuickConnect{std::nullopt, "db.example", std::nullopt}}},
             {"ssh://me@db.example:2222/path?q#f", ConnectSsh{QuickConnect{"me", "db.example", 2222}}},
             {"ssh://@db.example:0", ConnectSsh{QuickConnect{std::nullopt, "db.example", std::nullopt}}},
             {"ssh://me:secret@[::1]:22", ConnectSsh{QuickConnect{"me", "::1", 22}}},
             {"SSH://j%C3%B6rg@h", ConnectSsh{QuickConnect{"jörg", "h", std::nullopt}}},
             {"ssh://-oProxyCommand=x", std::string()},
             {"ssh://-oProxyCommand%3Dx@h", std::string()},
             {"ssh:///path", std::string("the SSH URL has no host")},
             {"ssh://%FF@h", std::string("the URL has a user name that is not UTF-8")},
             {"ssh://h:99999", std::string("invalid URL: invalid port number")},
             {"https://example.com", std::string("unsupported URL scheme: https")},
             {"not a url", std::string("invalid URL: relative URL without a base")},
         }) {
        auto got = interpret_url(c.url);
        if (auto* want = std::get_if<UrlRequest>(&c.want)) {
            ASSERT_TRUE(got) << c.url << ": " << got.error();
            EXPECT_EQ(*got, *want) << c.url;
        } else {
            ASSERT_FALSE(got) << c.url;
            // An empty text: refused, whatever the words.
            if (!std::get<std::string>(c.want).empty()) {
                EXPECT_EQ(got.error(), std::get<std::string>(c.want)) << c.url;
            }
        }
    }
}

TEST(UrlOpen, ManFindsThePageInTheSectionTheCommandNames) {
    // The command as the shell runs it, asked only where the page is (-w).
    auto where = [](const std::string& command) {
        // substr(3) cuts off the leading "man", so "man -- 1 printf" becomes "man -w -- 1 printf"
        // and prints the file's location instead of showing the page.
        lorv_core::platform::process::Command c{"/bin/sh", {"-c", "man -w" + command.substr(3)}};
        auto out = lorv_core::platform::process::run(c);
        return out && out->success() ? out->out : std::string();
    };
    // A failed run also yields an empty string, so a machine without man or the page skips the
    // test.
    if (where("man -- printf").empty()) GTEST_SKIP() << "man or the printf page is not installed";
    auto got = interpret_url("x-man-page://1/printf");
    ASSERT_TRUE(got);
    const auto found = where(std::get<ShowManPage>(*got).command);
    // printf may also exist in section 3, so the path proves that the section was honoured. A
    // search is used because the file may carry a compression suffix.
    EXPECT_NE(found.find("man1/printf.1"), std::string::npos) << found;
}

TEST(UrlOpen, SshRefusesOptionLikeHostsAndUsers) {
    // A host the parser accepts but ssh would read as an option.
    auto host = interpret_url("ssh://-oProxyCommand=touch%20x");
    ASSERT_FALSE(host);
    auto user = interpret_url("ssh://-oProxyCommand%3Dx@h");
    ASSERT_FALSE(user);
    // The host h is acceptable here, so the message has to blame the user name, which decodes to
    // "-oProxyCommand=x".
    EXPECT_NE(user.error().find("user"), std::string::npos);
}

TEST(UrlOpen, FileUrlsOpenFoldersAndRunPrograms) {
    lorv_testing::TempDir dir;
    // The space forces percent-encoding in the URL and quoting in the command.
    auto folder = dir.path() / "a folder";
    std::filesystem::create_directories(folder);
    auto program = folder / "run me";
    lorv_testing::write_file(program, "#!/bin/sh\n");
    // The execute permission separates a program from a document; notes.txt below does not get it
    // and is refused.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    auto document = folder / "notes.txt";
    lorv_testing::write_file(document, "");
    auto bare = dir.path() / "tool-1.0";
    lorv_testing::write_file(bare, "#!/bin/sh\n");
    std::filesystem::permissions(bare, std::filesystem::perms::owner_all);
    std::string base = "file://" + dir.path().string();

    EXPECT_EQ(interpret_url(base + "/a%20folder").value(), UrlRequest(OpenFolder{folder}));
    EXPECT_EQ(interpret_url("file://localhost" + dir.path().string() + "/a%20folder").value(),
              UrlRequest(OpenFolder{folder}));
    // A program runs in its parent folder, and its path is quoted because of the spaces; tool-1.0
    // below needs no quotes.
    EXPECT_EQ(interpret_url(base + "/a%20folder/run%20me").value(),
              UrlRequest(RunProgram{folder, "'" + program.string() + "'"}));
    EXPECT_EQ(interpret_url(base + "/tool-1.0").value(), UrlRequest(RunProgram{dir.path(), bare.string()}));
    EXPECT_FALSE(interpret_url(base + "/a%20folder/notes.txt"));
    EXPECT_FALSE(interpret_url(base + "/missing"));
    EXPECT_EQ(interpret_url("file://otherhost/tmp").error(), "the file URL does not name a local path");
}

TEST(UrlOpen, TellsUrlsFromPaths) {
    EXPECT_TRUE(is_openable_url("ssh://h"));
    // The scheme is matched without regard to case.
    EXPECT_TRUE(is_openable_url("X-Man-Page:ls"));
    EXPECT_TRUE(is_openable_url("file:///tmp"));
    // A scheme name inside a path does not make it a URL.
    EXPECT_FALSE(is_openable_url("/tmp/ssh:thing"));
    EXPECT_FALSE(is_openable_url("relative/dir"));
    EXPECT_FALSE(is_openable_url("https://example.com"));
}

}  // namespace
