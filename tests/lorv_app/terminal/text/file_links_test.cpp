// Opening file links: the command template, the desktop's opener, the
// notices for paths that name nothing, and the context-link actions.

#include "lorv_app/terminal/text/file_links.hpp"

#include <gtest/gtest.h>

#include "lorv_app/i18n/catalogue.hpp"


namespace {

using namespace lorv_app::terminal::text;
using lorv_core::base::Result;
using lorv_core::host::HostId;
using Config = lorv_core::config::Config;
using LinkFileOpen = lorv_core::config::LinkFileOpen;

// Stands in for the desktop, so the tests can see which program or path a link would start without
// starting anything. Each call is recorded before its result is made, so a failing call leaves a
// trace as well. open_file_link picks between start and open_path from the Config and returns a
// notice when something went wrong, or std::nullopt. The functions for the link under the pointer
// accept URL links and no link too, and for those do nothing with the opener.
struct Opener : FileOpener {
    std::vector<std::string> opened, revealed;
    std::vector<std::vector<std::string>> started;
    bool fail = false;
    // Shared by the three overrides, so setting fail makes each of them report the same error,
    // whose text then ends up in the notice.
    Result<void> result() {
        if (fail) return lorv_core::base::fail(lorv_core::base::ErrorKind::NotFound, "no such program");
        return {};
    }
    Result<void> open_path(const std::string& p) override {
        opened.push_back(p);
        return result();
    }
    Result<void> reveal_path(const std::string& p) override {
        revealed.push_back(p);
        return result();
    }
    Result<void> start(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return result();
    }
};

// Mode and command are set independently, so a test can choose Command mode with no command to
// run.
Config with_command(std::optional<LinkFileOpen> mode, std::optional<std::string> command) {
    Config c;
    c.link_file_open = mode;
    c.link_file_command = std::move(command);
    return c;
}

const FileLink kLink{"/w/src/a.rs", 12, 5};

TEST(FileLinks, CommandTemplate) {
    Opener o;
    const Config c = with_command(LinkFileOpen::Command, "edit --goto {path}:{line}:{column}");
    EXPECT_EQ(open_file_link(kLink, HostId{0}, c, o), std::nullopt);
    // This link has no column, and a template word with a missing value is dropped whole.
    // "{path}:{line}:{column}" is one word, so the path goes with it and "edit --goto" remains.
    EXPECT_EQ(open_file_link({"/w/b c.rs", 3, std::nullopt}, HostId{0}, c, o), std::nullopt);
    EXPECT_EQ(o.started, (std::vector<std::vector<std::string>>{{"edit", "--goto", "/w/src/a.rs:12:5"},
                                                                {"edit", "--goto"}}));
    EXPECT_TRUE(o.opened.empty());
    // The template is split at runs of blanks before the path is filled in, so a path containing a
    // blank stays one argument.
    auto spaced = file_command("  ed   {path} ", {"/w/b c.rs", std::nullopt, std::nullopt});
    EXPECT_EQ(spaced.value(), (std::vector<std::string>{"ed", "/w/b c.rs"}));
}

TEST(FileLinks, TemplateWords) {
    EXPECT_EQ(expand_file_command_template("{path}#{line}", "/x", 4, std::nullopt), "/x#4");
    EXPECT_EQ(expand_file_command_template("--col={column}", "/x", 4, std::nullopt), std::nullopt);
    EXPECT_EQ(expand_file_command_template("{other}{path}", "/x", std::nullopt, std::nullopt), "{other}/x");
    EXPECT_EQ(expand_file_command_template("{path}", "/a{line}", 1, std::nullopt), "/a{line}");
}

TEST(FileLinks, NothingLeftOfTheTemplate) {
    Opener o;
    // The only word needs a line and the link has none, so no program name is left to start.
    auto notice = open_file_link({"/w/x", std::nullopt, std::nullopt}, HostId{0},
                                 with_command(LinkFileOpen::Command, "--line={line}"), o);
    EXPECT_EQ(notice, "Could not open /w/x: link_file_command expanded to nothing");
    EXPECT_TRUE(o.started.empty());
}

TEST(FileLinks, DesktopOpenerOtherwise) {
    // With no mode, System or Internal, the command is ignored even though one is set.
    for (auto mode : {std::optional<LinkFileOpen>(), std::optional(LinkFileOpen::System),
                      std::optional(LinkFileOpen::Internal)}) {
        Opener o;
        open_file_link(kLink, HostId{0}, with_command(mode, "edit {path}"), o);
        EXPECT_EQ(o.opened, (std::vector<std::string>{"/w/src/a.rs"}));
        EXPECT_TRUE(o.started.empty());
    }
    Opener o;
    // Command mode without a command falls back to the desktop's opener.
    open_file_link(kLink, HostId{0}, with_command(LinkFileOpen::Command, std::nullopt), o);
    EXPECT_EQ(o.opened.size(), 1u);
}

TEST(FileLinks, FailureNoticeAndOtherMachines) {
    Opener o;
    o.fail = true;
    EXPECT_EQ(open_file_link(kLink, HostId{0}, Config{}, o), "Could not open /w/src/a.rs: no such program");
    Opener remote;
    // Host 0 is this computer. A path on another host is not opened here, and that is not reported
    // as a failure.
    EXPECT_EQ(open_file_link(kLink, HostId{5}, Config{}, remote), std::nullopt);
    EXPECT_TRUE(remote.opened.empty());
}

// The failure notice comes from the catalogue in the active language, and a
// path holding a placeholder stays as it is.
TEST(FileLinks, TheFailureNoticeIsInTheActiveLanguage) {
    namespace i18n = lorv_app::i18n;
    Opener o;
    o.fail = true;
    // The name contains the placeholder for the error text. Filling in the path first and then the
    // error would turn it into "/w/no such program.rs".
    const FileLink odd{"/w/{error}.rs", std::nullopt, std::nullopt};
    i18n::set_active_language(2);
    const auto ja = open_file_link(odd, HostId{0}, Config{}, o);
    i18n::set_active_language(1);
    const auto zh = open_file_link(odd, HostId{0}, Config{}, o);
    // The active language outlives this test, so it is set back before the results are compared.
    i18n::set_active_language(0);
    EXPECT_EQ(ja, "/w/{error}.rs を開けませんでした：no such program");
    EXPECT_EQ(zh, "无法打开 /w/{error}.rs：no such program");
}

// A notice is for words that look like paths: "README" has no separator and gives none. A path
// starting with "/" or "~" is reported without a base; a relative one names the root that was
// searched, or says that there is none. Passing true as the second argument silences the notice.
TEST(FileLinks, UnresolvedNotices) {
    const LinkRoots w{{"/w"}, true, PathStyle::Unix};
    const LinkRoots none{{}, true, PathStyle::Unix};
    EXPECT_EQ(unresolved_notice("/nope/x", false, w), "/nope/x — nothing at that path");
    EXPECT_EQ(unresolved_notice("~/x", false, none), "~/x — nothing at that path");
    EXPECT_EQ(unresolved_notice("docs/x.md", false, w), "docs/x.md — nothing by that name under /w");
    EXPECT_EQ(unresolved_notice("docs/x.md", false, none),
              "docs/x.md — this pane has not said which directory it is in, so a relative path has no base");
    EXPECT_EQ(unresolved_notice("README", false, w), std::nullopt);
    EXPECT_EQ(unresolved_notice("docs/x.md", true, w), std::nullopt);
    EXPECT_EQ(unresolved_notice("", false, w), std::nullopt);
    // Under the Windows style a backslash counts as a separator, so this word qualifies as a path.
    EXPECT_EQ(unresolved_notice("a\\b", false, {{"C:\\w"}, false, PathStyle::Windows}),
              "a\\b — nothing by that name under C:\\w");
}

TEST(FileLinks, ContextLinkActions) {
    Opener o;
    const std::optional<LinkTarget> url = UrlLink{"https://a.b"};
    EXPECT_EQ(reveal_link_under_pointer(url, o), std::nullopt);
    EXPECT_EQ(link_path_under_pointer(url), std::nullopt);
    EXPECT_EQ(open_link_under_pointer(url, HostId{0}, Config{}, o), std::nullopt);
    EXPECT_EQ(link_path_under_pointer(std::nullopt), std::nullopt);
    EXPECT_TRUE(o.opened.empty() && o.revealed.empty());

    // The byte 0xff cannot occur in UTF-8, but a Unix file name may contain it.
    const std::optional<LinkTarget> file = FileLink{"/w/\xff.txt", 2, std::nullopt};
    reveal_link_under_pointer(file, o);
    // The opener gets the bytes unchanged, since a repaired name would be a different file. The
    // path returned as text has U+FFFD in place of the bad byte.
    EXPECT_EQ(o.revealed, (std::vector<std::string>{"/w/\xff.txt"}));
    EXPECT_EQ(link_path_under_pointer(file), "/w/\xef\xbf\xbd.txt");
    open_link_under_pointer(file, HostId{0}, Config{}, o);
    EXPECT_EQ(o.opened.size(), 1u);
}

}  // namespace
