/*
 * Builds launch configurations from a shell spec, a requested directory and the test process's
 * environment, then inspects the resulting argv, environment, working directory and integration
 * directory. The first group goes through build_spawn_config, mostly with a Box pointing
 * LORV_CONFIG_DIR at a temporary directory. The second group calls the shell integration helpers
 * directly for classification, wrapper directories, encodings and script texts. Both groups depend
 * on process-wide state such as environment variables, the current directory and the log callback,
 * so overrides have to be in place before the call under test. Integration directories are left on
 * disk by the calls, and the tests remove them.
 */
#include "lorv_core/server/pane_spawn.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lorv_core/base/log.hpp"
#include "lorv_core/server/shell_integration.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

using namespace lorv_core::server;
using namespace lorv_core::server::pane;
using lorv_testing::ScopedEnv;
namespace fs = std::filesystem;
namespace si = shell_integration;

namespace {

// Members initialise in declaration order, so dir must stay first: config reads its path.
// Destruction runs in reverse, so the variable's override ends before the directory it names goes
// away. The null for LORV_DETECTED_SHELL keeps a value from the surrounding environment from
// choosing the default shell, which it can do even when SHELL is set.
struct Box {
    lorv_testing::TempDir dir;
    ScopedEnv config{"LORV_CONFIG_DIR", dir.path().c_str()};
    ScopedEnv detected{"LORV_DETECTED_SHELL", nullptr};
    void config_json(const std::string& text) { lorv_testing::write_file(dir.path() / "config.json", text); }
};

// A SpawnConfig does not delete its integration directory when destroyed, so each successful build
// that may have made one needs this call. It does nothing when no integration was set up.
void drop_dir(const SpawnConfig& c) {
    if (c.integration_dir) fs::remove_all(*c.integration_dir);
}

}  // namespace

TEST(SpawnConfig, ConfiguredShellIsChecked) {
    Box box;
    fs::path plain = box.dir.path() / "not-exec";
    // The file exists but has no execute bit for anyone once chmod has run, so the refusal does
    // not depend on which user runs the test.
    lorv_testing::write_file(plain, "#!/bin/sh\n");
    ::chmod(plain.c_str(), 0644);
    struct Case {
        std::string program;
        std::string error;
    } cases[] = {{"/bin", "the configured shell is a directory: /bin"},
                 {"/nonexistent/zsh", "no such shell on this machine: /nonexistent/zsh"},
                 {plain.string(), "the configured shell is not executable: " + plain.string()},
                 {"zsh", ""}};
    // An empty error marks a spec that must be accepted. The bare name "zsh" is such a case, while
    // the rejected programs are all given as paths.
    for (const auto& c : cases) {
        auto r = build_spawn_config(1, std::nullopt, lorv_core::wire::protocol::ShellSpec{c.program, {"-l"}, false}, std::nullopt);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.program;
            drop_dir(*r);
        } else {
            ASSERT_FALSE(r) << c.program;
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
}

// Both specs name bash and differ in their arguments and last field. With {"--norc"} and false,
// argv is kept exactly and no directory is made. With {"-l"} and true, the -l disappears and argv
// becomes --rcfile, the generated bashrc and -i.
TEST(SpawnConfig, UserArgumentsDisableTheIntegration) {
    Box box;
    // Shows what happens to an inherited value: it stays "1" when integration is off, and is
    // overwritten with an empty string when integration is on, so an outer shell's value does not
    // carry over.
    ScopedEnv guard("LORV_SHELL_INTEGRATION", "1");
    auto own = build_spawn_config(1, std::nullopt, lorv_core::wire::protocol::ShellSpec{"/bin/bash", {"--norc"}, false}, std::nullopt);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->command.argv, (std::vector<std::string>{"/bin/bash", "--norc"}));
    EXPECT_FALSE(own->integration_dir);
    EXPECT_EQ(own->command.env.at("LORV_SHELL_INTEGRATION"), "1");
    ASSERT_TRUE(own->shell);
    EXPECT_EQ(own->shell->args, (std::vector<std::string>{"--norc"}));

    auto defaults = build_spawn_config(1, std::nullopt, lorv_core::wire::protocol::ShellSpec{"/bin/bash", {"-l"}, true}, std::nullopt);
    ASSERT_TRUE(defaults);
    // Must be a fatal assertion, because the expected argv below dereferences the optional.
    ASSERT_TRUE(defaults->integration_dir);
    EXPECT_EQ(defaults->command.argv,
              (std::vector<std::string>{"/bin/bash", "--rcfile", (*defaults->integration_dir / "bashrc").string(), "-i"}));
    EXPECT_EQ(defaults->command.env.at("LORV_SHELL_INTEGRATION"), "");
    drop_dir(*defaults);
}

// Only an interactive ssh session yields a remote context. In the first case 2222 is consumed as
// the value of -p, so me@host is the target. In the last, uptime after the host is a remote
// command, so there is no context even though a host is present.
TEST(SpawnConfig, AnSshShellGivesThePaneItsRemoteContext) {
    Box box;
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> target;
    } cases[] = {{{"-p", "2222", "me@host"}, "me@host"},
                 {{"-N", "-L8080:x:80", "me@host"}, std::nullopt},  // a tunnel, no interactive session
                 {{"me@host", "uptime"}, std::nullopt}};
    for (const auto& c : cases) {
        auto r = build_spawn_config(1, std::nullopt, lorv_core::wire::protocol::ShellSpec{"ssh", c.args, false}, std::nullopt);
        ASSERT_TRUE(r) << r.error().to_string();
        // Maps a missing remote to nullopt, so one comparison covers both the expected target and
        // the expected absence.
        EXPECT_EQ(r->remote ? std::optional<std::string>(r->remote->target) : std::nullopt, c.target) << c.args.back();
        if (r->remote) {
            EXPECT_EQ(r->remote->kind, lorv_core::wire::protocol::RemoteKind::Ssh);
        }
        drop_dir(*r);
    }
    auto local = build_spawn_config(1, std::nullopt, lorv_core::wire::protocol::ShellSpec{"/bin/sh", {}, false}, std::nullopt);
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->remote);
    drop_dir(*local);
}

TEST(SpawnConfig, EnvironmentTableAndConfiguredVariables) {
    Box box;
    // TERM and COLORTERM are set here to values that must lose: the pane's own settings win over
    // configured ones. FOO and LANG have no such fixed value and pass through unchanged.
    box.config_json(R"({"env": {"TERM": "dumb", "COLORTERM": "no", "FOO": "bar", "LANG": "xx_YY.UTF-8"}})");
    auto c = build_spawn_config(42, std::nullopt, lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", "true"}, false},
                                std::string("ws-9"));
    ASSERT_TRUE(c);
    const auto& env = c->command.env;
    EXPECT_EQ(env.at("TERM"), "xterm-256color");
    EXPECT_EQ(env.at("COLORTERM"), "truecolor");
    EXPECT_EQ(env.at("TERM_PROGRAM"), "lorv");
    EXPECT_EQ(env.at("LORV"), lorv_core::wire::protocol::DaemonVersion::current().build);
    EXPECT_EQ(env.at("LORV_PANE"), "42");
    EXPECT_EQ(env.at("LORV_WS"), "ws-9");
    EXPECT_EQ(env.at("LORV_CONFIG_DIR"), box.dir.path().string());
    EXPECT_EQ(env.at("FOO"), "bar");
    EXPECT_EQ(env.at("LANG"), "xx_YY.UTF-8");
    EXPECT_EQ(env.at("SHELL"), "/bin/sh");
}

// ssh runs its ProxyCommand through $SHELL: a pane running ssh keeps the
// user's shell there.
TEST(SpawnConfig, AProgramThatIsNoShellIsNotTheShell) {
    Box box;
    auto c = build_spawn_config(7, std::nullopt,
                                lorv_core::wire::protocol::ShellSpec{"/usr/bin/ssh", {"-o", "ProxyCommand=nc %h %p", "--", "host"}, false},
                                std::nullopt);
    ASSERT_TRUE(c);
    // operator[] inserts an empty string for a missing key, so the emptiness check that follows
    // fails for an absent SHELL as well as for an empty one.
    EXPECT_NE(c->command.env["SHELL"], "/usr/bin/ssh");
    EXPECT_FALSE(c->command.env["SHELL"].empty());
}

TEST(SpawnConfig, LocaleFallsBackToAnInstalledOne) {
    Box box;
    // All three are cleared because any of them could supply a locale and hide the fallback. Which
    // locale is chosen depends on the machine, so only the UTF-8 suffix is checked.
    ScopedEnv lang("LANG", nullptr), all("LC_ALL", nullptr), ctype("LC_CTYPE", nullptr);
    auto c = build_spawn_config(1, std::nullopt, lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", "true"}, false}, std::nullopt);
    ASSERT_TRUE(c);
    auto it = c->command.env.find("LANG");
    ASSERT_NE(it, c->command.env.end());
    EXPECT_TRUE(it->second.ends_with(".UTF-8")) << it->second;

    // A modifier such as @euro and a script such as -Hans are dropped, letter case is normalised
    // (EN_us gives en_US), and a numeric region like 419 is kept. An identifier without a region,
    // or with a full word as its language, gives no candidate.
    struct Case {
        const char* id;
        std::optional<std::string> want;
    } cases[] = {{"en_US@euro", "en_US.UTF-8"}, {"zh-Hans_CN", "zh_CN.UTF-8"}, {"es_419", "es_419.UTF-8"}, {"EN_us", "en_US.UTF-8"}, {"en", std::nullopt}, {"english_US", std::nullopt}};
    for (const auto& k : cases) EXPECT_EQ(locale_candidate(k.id), k.want) << k.id;
}

TEST(SpawnConfig, WorkingDirectoryCandidates) {
    Box box;
    fs::path home = box.dir.path() / "home";
    fs::create_directories(home);
    ScopedEnv h("HOME", home.c_str());
    auto requested = build_spawn_config(1, box.dir.path(), lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", "true"}, false},
                                        std::nullopt);
    ASSERT_TRUE(requested);
    EXPECT_EQ(requested->cwd, box.dir.path());
    EXPECT_EQ(requested->command.env.at("PWD"), box.dir.path().string());

    fs::path before = fs::current_path();
    // Keeps the process's own directory different from home, so the result below cannot come from
    // where the test was started.
    fs::current_path("/");
    auto fallback = build_spawn_config(1, box.dir.path() / "missing",
                                       lorv_core::wire::protocol::ShellSpec{"/bin/sh", {"-c", "true"}, false}, std::nullopt);
    // Restored before the assertion, which returns from the test on failure and would otherwise
    // leave later tests running in the root directory.
    fs::current_path(before);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->cwd, home);
}

TEST(SpawnConfig, DefaultShellRunsAsLoginShellUnlessItNeedsArguments) {
    Box box;
    {
        ScopedEnv shell("SHELL", "/bin/sh");
        auto c = build_spawn_config(1, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(c);
        if (c->command.program == "/bin/sh") {  // the password database may name another shell
            // A leading dash in argv[0] is the Unix convention that tells a shell to act as a
            // login shell; the program path itself stays /bin/sh.
            EXPECT_EQ(c->command.argv, (std::vector<std::string>{"-sh"}));
            EXPECT_FALSE(c->shell);
        }
    }
    {
        ScopedEnv shell("SHELL", "/bin/bash");
        // This value beats SHELL, and argv[0] is then the plain path instead of "-sh". The
        // override ends with the block, so the bash case below is not affected.
        ScopedEnv detected("LORV_DETECTED_SHELL", "/bin/sh");
        auto c = build_spawn_config(1, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->command.program, "/bin/sh");
        EXPECT_EQ(c->command.argv, (std::vector<std::string>{"/bin/sh"}));
        EXPECT_FALSE(c->integration_dir);
    }
    {
        ScopedEnv shell("SHELL", "/bin/bash");
        auto c = build_spawn_config(1, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->command.argv.front(), "/bin/bash");  // explicit, not a login shell: --rcfile needs it
        EXPECT_EQ(c->command.argv.at(1), "--rcfile");
        drop_dir(*c);
    }
}

// Matching ignores case and the directory part but needs the whole name: zsh5 and pwsh.exe are not
// recognised. Plain sh has no integration either.
TEST(ShellIntegration, ClassifiesByLastComponent) {
    struct Case {
        const char* program;
        std::optional<si::ShellKind> kind;
    } cases[] = {{"ZSH", si::ShellKind::Zsh}, {"/usr/local/bin/Bash", si::ShellKind::Bash}, {"fish", si::ShellKind::Fish}, {"pwsh", si::ShellKind::PowerShell}, {"PowerShell", si::ShellKind::PowerShell}, {"/opt/nu", si::ShellKind::Nushell}, {"pwsh.exe", std::nullopt}, {"zsh5", std::nullopt}, {"/bin/sh", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(si::classify(c.program), c.kind) << c.program;
}

TEST(ShellIntegration, ZshWrapperFilesAndUserDirectory) {
    ScopedEnv tmp("TMPDIR", nullptr);
    // Models a pane started from inside another: ZDOTDIR already points at a wrapper directory, so
    // it must not be recorded as the user's own. Doing so would make the new wrapper refer to the
    // old one.
    auto outer = si::inject(si::ShellKind::Zsh, {{"ZDOTDIR", "/tmp/lorv-zdotdir-1-2"}});
    ASSERT_TRUE(outer && outer->dir);
    EXPECT_FALSE(outer->env.contains("LORV_USER_ZDOTDIR"));
    EXPECT_EQ(outer->env.at("ZDOTDIR"), outer->dir->string());
    for (const char* f : {".zshenv", ".zprofile", ".zshrc", ".zlogin"}) EXPECT_TRUE(fs::exists(*outer->dir / f)) << f;
    std::string zshenv = lorv_testing::read_file(*outer->dir / ".zshenv");
    // The text is matched literally, with the variables unexpanded, since zsh evaluates it at
    // startup and uses HOME when ZDOTDIR is unset or empty.
    EXPECT_NE(zshenv.find("export LORV_USER_ZDOTDIR=${ZDOTDIR:-$HOME}\n"), std::string::npos);
    EXPECT_NE(lorv_testing::read_file(*outer->dir / ".zshrc").find("# --- lorv shell integration (zsh) ---"),
              std::string::npos);
    fs::remove_all(*outer->dir);

    // An ordinary ZDOTDIR is replaced by the wrapper directory as well, so the user's value has to
    // survive in LORV_USER_ZDOTDIR.
    auto user = si::inject(si::ShellKind::Zsh, {{"ZDOTDIR", "/home/me/.zsh"}});
    ASSERT_TRUE(user);
    EXPECT_EQ(user->env.at("LORV_USER_ZDOTDIR"), "/home/me/.zsh");
    fs::remove_all(*user->dir);
}

TEST(ShellIntegration, ThrowawayDirectoriesArePrivateAndDistinct) {
    lorv_testing::TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    auto a = si::throwaway_dir("lorv-bashrc-");
    auto b = si::throwaway_dir("lorv-bashrc-");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->parent_path(), tmp.path() / ("lorv-" + std::to_string(::getuid())));
    // The mask drops the set-id and sticky bits, leaving only the read, write and execute bits to
    // compare with 0700.
    EXPECT_EQ(fs::status(a->parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(a->filename().string().starts_with("lorv-bashrc-" + std::to_string(::getpid()) + "-"));

    // A parent that others may write to is refused.
    ::chmod(a->parent_path().c_str(), 0777);
    EXPECT_FALSE(si::throwaway_dir("lorv-nu-"));
    ::chmod(a->parent_path().c_str(), 0700);
}

TEST(ShellIntegration, AShellThatCannotBeIntegratedIsLogged) {
    Box box;
    lorv_testing::TempDir tmp;
    ScopedEnv env("TMPDIR", tmp.path().c_str());
    auto parent = tmp.path() / ("lorv-" + std::to_string(::geteuid()));
    // The mode is set by a separate chmod because directory creation is subject to the umask, and
    // the expected warning quotes 777 exactly.
    fs::create_directory(parent);
    ::chmod(parent.c_str(), 0777);
    std::vector<std::string> warnings;
    lorv_core::base::log::install(
        [&](lorv_core::base::log::Level level, std::string_view, std::string_view msg) {
            if (level == lorv_core::base::log::Level::Warn) warnings.emplace_back(msg);
        },
        lorv_core::base::log::Level::Warn);
    auto config = build_spawn_config(1, std::nullopt, lorv_core::wire::protocol::ShellSpec{"/bin/bash", {"-l"}, true}, std::nullopt);
    // Replaces the callback before any assertion can return early, because it holds a reference to
    // the local warnings vector.
    lorv_core::base::log::install({}, lorv_core::base::log::Level::Error);
    ASSERT_TRUE(config);
    // Failed integration is not a failed launch: the configuration is still produced, with one
    // warning and no directory.
    EXPECT_FALSE(config->integration_dir);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "shell integration for /bin/bash could not be set up (refusing " + parent.string() +
                               " as this user's private directory: mode 777 lets other users in); the pane starts without it");
}

TEST(ShellIntegration, ScriptTextsAndEncodings) {
    // The input becomes UTF-16LE and then base64. "a" is the bytes 61 00, giving YQA=. U+1F600
    // needs the surrogate pair D83D DE00, stored as 3D D8 00 DE, giving PdgA3g==.
    EXPECT_EQ(si::encode_powershell("a"), "YQA=");
    EXPECT_EQ(si::encode_powershell("\U0001F600"), "PdgA3g==");
    EXPECT_EQ(si::nushell_source_line(std::nullopt), "# no user config.nu to restore");
    EXPECT_EQ(si::nushell_source_line(fs::path("/home/me/config.nu")), "source '/home/me/config.nu'");
    // An apostrophe in the path rules out single quotes, so the line switches to double quotes,
    // where the dollar sign and the inner double quote need a backslash.
    EXPECT_EQ(si::nushell_source_line(fs::path("/home/it's/$x\"config.nu")),
              "source \"/home/it's/\\$x\\\"config.nu\"");
    // The leading newline keeps the opening marker on its own line when a script follows other
    // text, and the trailing one ends the closing marker's line.
    for (auto text : {si::zsh_script(), si::bash_script(), si::fish_script(), si::powershell_script(),
                      si::nushell_script()}) {
        EXPECT_TRUE(text.starts_with("\n# --- lorv shell integration ("));
        EXPECT_TRUE(text.ends_with("# --- end lorv shell integration ---\n"));
    }
}
