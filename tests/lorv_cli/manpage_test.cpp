// The manual page of `lorv`: a section for every verb the parser knows,
// each the help `lorv help VERB` prints; and the pages the build wrote
// render without a warning.

#include "lorv_cli/manpage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "lorv_cli/cli.hpp"
#include "lorv_cli/verbs.hpp"
#include "lorv_core/platform/process.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_cli;

// Walks the parser's command tree and requires each command, groups included, to have exactly one
// section whose text follows its heading directly. For the path "ws", "rename" the heading reads
// "lorv ws rename".
TEST(ManPage, EveryVerbOfTheParserHasItsHelpAsASection) {
    auto root = cli::Cli::command_spec();
    auto page = manpage::client_page(root);
    std::size_t sections = 0;
    // A std::function so that the lambda can call itself. It must return void because ASSERT_NE
    // leaves by a plain return, which ends only the current level. The path is passed by value, so
    // siblings start from their parent's words.
    std::function<void(const argparse::Command&, std::vector<std::string>)> walk =
        [&](const argparse::Command& level, std::vector<std::string> path) {
            for (const auto& sub : level.subs) {
                auto words = path;
                words.push_back(sub.name);
                std::string joined;
                for (const auto& w : words) joined += (joined.empty() ? "" : " ") + w;
                auto title = ".SS \"" + manpage::escape(manpage::section_title(joined)) + "\"\n";
                auto at = page.find(title);
                ASSERT_NE(at, std::string::npos) << joined;
                EXPECT_EQ(page.find(title, at + 1), std::string::npos) << joined << " twice";
                auto body = ".nf\n" + manpage::escape(argparse::help_text(root, words, true));
                EXPECT_EQ(page.compare(at + title.size(), body.size(), body), 0) << joined;
                ++sections;
                walk(sub, words);
            }
        };
    walk(root, {});
    // Ties the parser to the verb table: a verb added to one and not to the other makes the counts
    // differ.
    EXPECT_EQ(sections, verbs::table().size());
    for (auto heading : {".SH \"EXIT STATUS\"\n", ".SH ENVIRONMENT\n", ".B LORV_PANE\n", ".B 124\n"})
        EXPECT_NE(page.find(heading), std::string::npos) << heading;
}

// A dot or quote that begins a line would start a roff request, so the zero-width \& goes before
// it; inside a line both stay as they are. A hyphen becomes \- and a backslash \e.
TEST(ManPage, TextThatRoffWouldReadAsRequestsStaysText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {".hidden\n'quoted\n", "\\&.hidden\n\\&'quoted\n"},
        {"a.b c'd\n", "a.b c'd\n"},
        {"--json C:\\dir", "\\-\\-json C:\\edir"},
        {"", ""},
    };
    for (const auto& [text, roff] : cases) EXPECT_EQ(manpage::escape(text), roff) << text;
}

TEST(ManPage, BuiltPagesRenderWithoutWarnings) {
    // The pages are found relative to the program: up from its directory, then down into
    // share/man/man1.
    auto man1 = lorv_testing::program("lorv").parent_path().parent_path() / "share/man/man1";
    for (auto name : {"lorv.1", "lorv-server.1", "lorv-app.1", "lorv-updater.1"}) {
        auto file = man1 / name;
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        lorv_core::platform::process::Command c;
        c.program = "groff";
        // -ww turns on all warnings and -z drops the formatted text, so whatever groff complains
        // about is left on standard error, which must be empty.
        c.args = {"-man", "-ww", "-z", "-k", "-Tutf8", file.string()};
        c.timeout = std::chrono::seconds(30);
        auto out = lorv_core::platform::process::run(c);
        ASSERT_TRUE(out) << name;
        EXPECT_EQ(out->code, 0) << name;
        EXPECT_EQ(out->err, "") << name;
    }
    // A page that lacks a section still renders without warnings, so sample content is looked up
    // as well.
    auto client = lorv_testing::read_file(man1 / "lorv.1");
    EXPECT_NE(client.find(".SS \"lorv ws rename\"\n"), std::string::npos);
    auto server = lorv_testing::read_file(man1 / "lorv-server.1");
    EXPECT_NE(server.find("\\-\\-take\\-over"), std::string::npos);
}

}  // namespace
