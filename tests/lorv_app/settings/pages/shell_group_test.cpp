// The Shell group: arguments written back so they split the same, the
// custom start folder's rules, and what a commit of Program and Arguments
// saves (a program that cannot start is never saved).

#include <cstdlib>
#include <fstream>

#include "pages_fixture.hpp"
#include "lorv_app/settings/pages/shell_group.hpp"
#include "lorv_app/window/model/session.hpp"

namespace {

using namespace pages_testing;
namespace pg = lorv_app::settings::pages;
namespace cfg = lorv_core::config;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Checks the quoting of arguments and the verdict on a custom start folder as plain functions,
// then commits text through the page's inputs and compares the configuration with what was
// expected. The fixture points PATH at a temporary folder holding just two scripts, so which names
// can be found there does not depend on the machine. Program and Arguments are stored together, so
// a test fills in the arguments before it commits the program.
TEST(ShellArgs, AreWrittenSoTheySplitBackTheSame) {
    const std::pair<Args, std::string> cases[] = {
        {{"-l", "my file", "it's", ""}, R"(-l 'my file' "it's" '')"},
        {{"-c", "echo hi"}, "-c 'echo hi'"},
        {{R"(say "hi")"}, R"('say "hi"')"},
        {{R"(it's "x" \ y)"}, R"("it's \"x\" \\ y")"},
        {{}, ""},
        {{"a\u3000b"}, "'a\u3000b'"},
    };
    for (const auto& [args, line] : cases) {
        EXPECT_EQ(pg::quote_args(args), line);
        EXPECT_EQ(lorv_app::window::model::split_shell_args(line), args) << line;
    }
}

TEST(CustomPath, MustBeAnExistingAbsoluteFolderWithTildeForHome) {
    // The process id keeps test runs at the same time out of each other's folders.
    const fs::path home = fs::temp_directory_path() / ("lorv-home-" + std::to_string(::getpid()));
    fs::create_directories(home / "work");
    using K = pg::PathCommit::Kind;
    struct Case {
        std::string text;
        // Without a home folder "~" cannot be expanded, so it is refused as not absolute.
        std::optional<fs::path> home;
        K kind;
        // Stays empty unless the verdict is Store.
        std::string path;
    };
    // Blanks around the text are dropped, and blank text is stored as an empty path. The tilde
    // counts only alone or before a slash, so "~other/work" is not expanded. "work" is refused
    // although that folder exists under home: being absolute is judged before existing.
    const Case cases[] = {
        {"", home, K::Store, ""},
        {"   ", home, K::Store, ""},
        {" ~ ", home, K::Store, home.string()},
        {"~/work", home, K::Store, (home / "work").string()},
        {"~/nothing-here", home, K::Missing, ""},
        {"~", std::nullopt, K::NotAbsolute, ""},
        {"work", home, K::NotAbsolute, ""},
        {"./work", home, K::NotAbsolute, ""},
        {"~other/work", home, K::NotAbsolute, ""},
        {(home / "work").string() + "  ", home, K::Store, (home / "work").string()},
        {(home / "nope").string(), home, K::Missing, ""},
    };
    for (const auto& c : cases) {
        const auto got = pg::custom_path_commit(c.text, c.home);
        EXPECT_EQ(got.kind, c.kind) << c.text;
        EXPECT_EQ(got.path, c.path) << c.text;
    }
    fs::remove_all(home);
}

class ShellGroupTest : public PagesTest {
protected:
    fs::path bin;
    std::string old_path;
    void SetUp() override {
        PagesTest::SetUp();
        bin = fs::temp_directory_path() / ("lorv-shells-" + std::to_string(::getpid()));
        fs::create_directories(bin);
        for (const char* name : {"zsh", "myshell"}) {
            // The temporary stream closes at the end of this statement, so the script is complete
            // before its permissions change.
            std::ofstream(bin / name) << "#!/bin/sh\n";
            fs::permissions(bin / name, fs::perms::owner_all);
        }
        // Copied into a string, because the pointer from getenv may not outlive the setenv that
        // follows.
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", bin.c_str(), 1);
        open_at(S::Terminal);
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(bin);
        PagesTest::TearDown();
    }
    // The arguments are only typed in; committing the program is what saves both. In the other
    // order the commit would read the old arguments.
    void commit(const std::string& program, const std::string& args) {
        set_text(settings()->shell_args_input, args);
        commit_text(settings()->shell_program_input, program);
    }
};

TEST_F(ShellGroupTest, ACommitSavesTheTrimmedProgramWithItsArguments) {
    commit("  zsh ", R"(-c "echo hi")");
    ASSERT_TRUE(config().shell);
    EXPECT_EQ(config().shell->program, "zsh");
    EXPECT_EQ(config().shell->args, (Args{"-c", "echo hi"}));
    settle_save();
    EXPECT_EQ(saved().shell, config().shell);
    // The same again writes nothing.
    const int after = *writes;
    commit("zsh", R"(-c "echo hi")");
    // Lets a pending save run first, or a needless write could go uncounted.
    settle_save();
    EXPECT_EQ(*writes, after);
    // An empty program is the login shell, whatever the arguments say.
    commit("", "-l");
    // The login shell is stored as no shell at all, so "-l" is dropped with it.
    EXPECT_EQ(config().shell, std::nullopt);
}

TEST_F(ShellGroupTest, AProgramThatCannotStartIsNeverSaved) {
    commit("myshell", "");
    ASSERT_TRUE(config().shell);
    // A builtin, a name nowhere on PATH, a known shell that is not
    // installed: each refused, the saved shell kept.
    for (const char* program : {"cd", "no-such-shell", "fish"}) {
        commit(program, "");
        // The saved shell must still be there before its program is read.
        ASSERT_TRUE(config().shell) << program;
        EXPECT_EQ(config().shell->program, "myshell") << program;
    }
}

TEST_F(ShellGroupTest, UnbalancedQuotesKeepTheSavedArgumentsAndShowTheError) {
    commit("zsh", "-l");
    // The two inputs are judged apart: the new program is saved, while the unreadable arguments
    // leave "-l" in place.
    commit("myshell", R"(-c "echo)");
    ASSERT_TRUE(config().shell);
    EXPECT_EQ(config().shell->program, "myshell");
    EXPECT_EQ(config().shell->args, (Args{"-l"}));
    EXPECT_TRUE(shows("The quotes do not balance"));
    // Only typed, not committed: the error goes as soon as the quotes balance.
    set_text(settings()->shell_args_input, R"(-c "echo")");
    EXPECT_FALSE(shows("The quotes do not balance"));
}

TEST_F(ShellGroupTest, TheCustomPathRowFollowsTheStrategyAndRefusesWhatIsNotAFolder) {
    EXPECT_FALSE(shows("Custom path"));
    config().working_directory.strategy = cfg::WdStrategy::Custom;
    EXPECT_TRUE(shows("Custom path"));
    const auto& input = settings()->working_dir_input;
    commit_text(input, "relative/dir");
    EXPECT_TRUE(shows("The path must be absolute"));
    EXPECT_EQ(config().working_directory.path, "");
    commit_text(input, (bin / "missing").string());
    EXPECT_TRUE(shows("That directory does not exist"));
    // A refused path leaves the stored one unchanged, here still empty.
    EXPECT_EQ(config().working_directory.path, "");
    commit_text(input, bin.string());
    EXPECT_EQ(config().working_directory.path, bin.string());
    EXPECT_FALSE(shows("does not exist"));
}

TEST_F(ShellGroupTest, OpeningFillsTheInputsFromTheConfiguration) {
    config().shell = cfg::ShellConfig{"zsh", {"-l", "my file"}};
    config().working_directory = {cfg::WdStrategy::Custom, "/tmp"};
    // The page was opened before the configuration changed, so it is closed and opened again to
    // fill its inputs anew.
    key("escape");
    open_at(S::Terminal);
    EXPECT_EQ(settings()->shell_program_input.read(app)->value(), "zsh");
    EXPECT_EQ(settings()->shell_args_input.read(app)->value(), "-l 'my file'");
    EXPECT_EQ(settings()->working_dir_input.read(app)->value(), "/tmp");
}

}  // namespace
