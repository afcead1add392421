// Where a cloned pane starts: local directories, SSH landings, and remote
// directories that must never become part of the remote command.

#include "lorv_app/pane_tree/clone_plan.hpp"

#include <gtest/gtest.h>

namespace lorv_app::pane_tree {
namespace {

const std::string kLogin(kLoginShellCommand);

ShellSpec ssh(std::vector<std::string> args) { return ShellSpec{"ssh", std::move(args), false}; }

TEST(ClonePlan, LocalPanesStartInTheSourceDirectory) {
    EXPECT_EQ(plan_from({.cwd = "/work/x"}), (ClonePlan{{}, std::nullopt, "/work/x"}));
    EXPECT_EQ(plan_from({.cwd = "/a", .spawnable_cwd = "/b"}), (ClonePlan{{}, std::nullopt, "/b"}));
    const ShellSpec fish{"/usr/bin/fish", {"-l"}, true};
    EXPECT_EQ(plan_from({.shell = fish, .cwd = "/w"}), (ClonePlan{{}, fish, "/w"}));
    // autossh is not ssh.
    const ShellSpec autossh{"autossh", {"h"}, false};
    EXPECT_EQ(plan_from({.shell = autossh, .cwd = "/w"}).shell, autossh);
}

TEST(ClonePlan, SshPanesReconnectAndLandInTheRemoteDirectory) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> cwd;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {{"-p", "2222", "h"}, "/srv/app", {"-t", "-p", "2222", "h", "cd '/srv/app' && " + kLogin}},
        // A saved host's line, its options ended by "--".
        {{"-p", "2222", "-o", "StrictHostKeyChecking=no", "--", "h"},
         "/srv",
         {"-t", "-p", "2222", "-o", "StrictHostKeyChecking=no", "--", "h", "cd '/srv' && " + kLogin}},
        {{"h"}, "~/src", {"-t", "h", "cd ~/'src' && " + kLogin}},
        {{"h"}, "~", {"-t", "h", "cd ~ && " + kLogin}},
        {{"h"}, "/tmp/it's", {"-t", "h", "cd '/tmp/it'\\''s' && " + kLogin}},
        {{"h"}, "~/it's", {"-t", "h", "cd ~/'it'\\''s' && " + kLogin}},
        // Directories a shell would expand or split are not used at all: the
        // clone connects as its source did.
        {{"h"}, "/tmp/a b", {"h"}},
        {{"h"}, "/tmp/$(reboot)", {"h"}},
        {{"h"}, "/tmp/[x]", {"h"}},
        {{"h"}, "/tmp/a\xc2\xa0"
                "b",
         {"h"}},
        {{"h"}, "relative", {"h"}},
        {{"-t", "h", "LORV_SSH_BOOT=1 sh"}, "/tmp/a b", {"-t", "h", kLogin}},
        // Quotes and backquotes stay inside the single quotes.
        {{"h"}, "/x';reboot;'`id`", {"-t", "h", "cd '/x'\\'';reboot;'\\''`id`' && " + kLogin}},
        {{"-tt", "h"}, "/a", {"-tt", "h", "cd '/a' && " + kLogin}},
        // An earlier landing is replaced, not stacked.
        {{"-t", "h", "cd /a && make"}, "/b", {"-t", "h", "cd '/b' && make"}},
        {{"-t", "h", "cd /a && make"}, std::nullopt, {"-t", "h", "make"}},
        // The shell-integration bootstrap is not repeated.
        {{"-t", "h", "LORV_SI_DIR=/x exec sh"}, "/b", {"-t", "h", "cd '/b' && " + kLogin}},
    };
    for (const auto& c : cases) {
        const auto plan = plan_from({.shell = ssh(c.args), .cwd = c.cwd});
        ASSERT_TRUE(plan.shell) << c.args.back();
        EXPECT_EQ(plan.shell->program, "ssh");
        EXPECT_EQ(plan.shell->args, c.want) << (c.cwd ? *c.cwd : "-");
        EXPECT_FALSE(plan.cwd);
        EXPECT_FALSE(plan.shell->args_are_lorv_defaults);
    }
}

TEST(ClonePlan, ARemoteCommandWithoutATerminalIsNotASession) {
    const auto spec = ssh({"h", "uptime"});
    const auto plan = plan_from({.shell = spec, .cwd = "/b"});
    EXPECT_EQ(plan.shell->args, spec.args);
}

TEST(ClonePlan, AnSshHopOfALocalShellReconnects) {
    const auto plan = plan_from({.shell = std::nullopt, .cwd = "/srv", .remote_argv = {"ssh", "h"}});
    ASSERT_TRUE(plan.shell);
    EXPECT_EQ(plan.shell->program, "ssh");
    EXPECT_EQ(plan.shell->args, (std::vector<std::string>{"-t", "h", "cd '/srv' && " + kLogin}));
    EXPECT_FALSE(plan.cwd);
    // A hop reported without the program word.
    const auto bare = plan_from({.cwd = "/srv", .remote_argv = {"h"}});
    EXPECT_EQ(bare.shell->program, "ssh");
    const auto full = plan_from({.cwd = "/srv", .remote_argv = {"/usr/local/bin/ssh", "h"}});
    EXPECT_EQ(full.shell->program, "/usr/local/bin/ssh");
}

}  // namespace
}  // namespace lorv_app::pane_tree
