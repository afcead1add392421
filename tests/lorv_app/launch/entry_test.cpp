// The command line of lorv-app and the login PATH import.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "lorv_app/launch/arguments.hpp"
#include "lorv_app/launch/login_path.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_app::launch;

// Checks how lorv-app reads its command line and how the login shell's PATH reaches the process.
// Tables feed parse_arguments and merge_paths plain values, so parsing and merging are tested
// without starting a process. The LoginPathImport fixture covers the rest: it writes a small
// script that acts as the login shell, passes it to import_login_path and reads PATH back from the
// environment. The shared rule is that inherited entries keep their place and a shell that gives
// no usable answer changes nothing.
TEST(Arguments, RoleTableFirstMatchWins) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> config_dir;
        bool daemon;
        std::optional<std::string> open_path;
    };
    // The optionals keep a missing value apart from an empty one: "--config-dir" at the end gives
    // nullopt, "--config-dir=" gives "". An argument taken as a value is still scanned as a flag,
    // so {"--config-dir", "--daemon"} sets both the directory and daemon.
    for (const auto& c : std::vector<Case>{
             {{}, std::nullopt, false, std::nullopt},
             {{"--config-dir", "/a", "--config-dir=/b"}, "/a", false, std::nullopt},
             {{"--config-dir=/b", "--config-dir", "/a"}, "/b", false, std::nullopt},
             {{"--config-dir", "--daemon"}, "--daemon", true, std::nullopt},
             {{"--config-dir="}, "", false, std::nullopt},
             {{"--config-dir"}, std::nullopt, false, std::nullopt},
             {{"--config-dirx=/c"}, std::nullopt, false, std::nullopt},
             {{"--open-path"}, std::nullopt, false, std::nullopt},
             {{"--open-path="}, std::nullopt, false, ""},
             {{"x", "--open-path", "/tmp", "--open-path=/b"}, std::nullopt, false, "/tmp"},
             {{"--open-path=\xff\xfe/dir"}, std::nullopt, false, "\xff\xfe/dir"},
             {{"\xff", "--daemon"}, std::nullopt, true, std::nullopt},
         }) {
        auto a = parse_arguments(c.args);
        EXPECT_EQ(a.config_dir, c.config_dir);
        EXPECT_EQ(a.daemon, c.daemon);
        EXPECT_EQ(a.role(), c.daemon ? "daemon" : "gui");
        EXPECT_EQ(a.open_path, c.open_path);
    }
}

TEST(Arguments, HookExplorerAndStopOptions) {
    EXPECT_TRUE(parse_arguments({"agent-hook", "claude"}).agent_hook);
    // The word agent-hook does not count once another argument stands before it.
    EXPECT_FALSE(parse_arguments({"--daemon", "agent-hook"}).agent_hook);
    auto both = parse_arguments({"--register-explorer-menu", "--unregister-explorer-menu", "--daemon"});
    // With both menu options given, registering wins.
    EXPECT_EQ(both.explorer_menu, ExplorerMenu::Register);
    EXPECT_TRUE(both.daemon);
    EXPECT_TRUE(parse_arguments({"--open-path", "/tmp", "--help"}).help);
    EXPECT_TRUE(parse_arguments({"-h"}).help);
    EXPECT_FALSE(parse_arguments({"--helpme"}).help);
    auto stop = parse_arguments({"--daemon", "--stop-daemon"});
    EXPECT_TRUE(stop.daemon);
    EXPECT_TRUE(stop.stop_daemon);  // the caller acts on it in the interface role only
}

TEST(LoginPath, MergeKeepsTheInheritedOrderAndAppendsTheShellsRest) {
    struct Case {
        std::string_view login, current, merged;
    };
    // Entries of current come first, then those of login not yet present; empty entries are
    // dropped. For "/a:/b" with "/b:/c::" that is /b, /c, then /a, since /b is already there.
    for (const auto& c : std::vector<Case>{
             // A stand-in put first by the caller stays ahead of the system's copy.
             {"/usr/local/bin:/usr/bin:/bin", "/stub:/usr/bin:/bin", "/stub:/usr/bin:/bin:/usr/local/bin"},
             {"/a:/b", "/b:/c::", "/b:/c:/a"},
             {"/a::/a", "", "/a"},
             {"", "/x:/y", "/x:/y"},
             {"/x:/y", "/x:/y", "/x:/y"},
             {"/y:/x", "/x:/y", "/x:/y"},
             {"/a/", "/a", "/a:/a/"},  // compared byte for byte
             {"", "", ""},
         }) {
        EXPECT_EQ(merge_paths(c.login, c.current), c.merged) << c.login << " + " << c.current;
    }
    // fish holds PATH as a list, so it needs an explicit join with colons. The shell's exact file
    // name decides, hence fish3 gets the plain echo.
    EXPECT_EQ(path_script("/usr/bin/fish"), "string join ':' $PATH");
    EXPECT_EQ(path_script("/usr/bin/fish3"), "echo $PATH");
    EXPECT_EQ(path_script("bash"), "echo $PATH");
}

class LoginPathImport : public ::testing::Test {
protected:
    // A login shell whose profile is `body`; it then runs the script it is given.
    std::string shell(const std::string& body) {
        auto path = dir.path() / "shell";
        // The body runs before the eval, so a PATH it exports is what the script prints. The
        // script text must arrive as the third argument.
        lorv_testing::write_file(path, "#!/bin/sh\n" + body + "\neval \"$3\"\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }
    std::string path_now() { return std::getenv("PATH"); }

    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv path{"PATH", "/usr/bin:/bin:/only/inherited"};
};

TEST_F(LoginPathImport, TheInheritedPathComesFirstAndTheShellsRestFollows) {
    import_login_path(shell("export PATH=/login/bin:/usr/bin:/bin"));
    EXPECT_EQ(path_now(), "/usr/bin:/bin:/only/inherited:/login/bin");
}

TEST_F(LoginPathImport, AShellThatHangsIsKilledAndPathKept) {
    auto started = std::chrono::steady_clock::now();
    // The sleep is named by its full path because PATH is already /never by then.
    import_login_path(shell("export PATH=/never\n/bin/sleep 30"), std::chrono::milliseconds(500));
    // The bound lies well above the 500 ms limit and below the 30 s sleep, so waiting for the
    // shell to finish would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(path_now(), "/usr/bin:/bin:/only/inherited");
}

TEST_F(LoginPathImport, FailuresAndEmptyAnswersLeavePathAlone) {
    import_login_path(shell("exit 3"));
    EXPECT_EQ(path_now(), "/usr/bin:/bin:/only/inherited");
    // exec replaces the shell, so the eval never runs and the answer is blanks with a successful
    // exit.
    import_login_path(shell("export PATH=\nexec /bin/echo '   '"));
    EXPECT_EQ(path_now(), "/usr/bin:/bin:/only/inherited");
    import_login_path((dir.path() / "missing-shell").string());
    EXPECT_EQ(path_now(), "/usr/bin:/bin:/only/inherited");
}

}  // namespace
