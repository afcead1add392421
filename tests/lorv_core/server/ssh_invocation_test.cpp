/*
 * Splits command lines into arguments and checks which ones count as an interactive ssh login that
 * can be reused. An accepted line gives its destination, its options and an argument list that
 * ends at the destination. The remote command and the terminal request are read by separate
 * functions from the same arguments.
 */
#include "lorv_core/server/ssh_invocation.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "lorv_core/config/cli_agent.hpp"

namespace remote = lorv_core::server::remote;
using lorv_core::config::cli_agent::command_argv;

TEST(SshInvocation, AcceptedAndRefused) {
    struct Case {
        std::string line;
        std::optional<std::string> destination;
    };
    // A remote command is accepted only along with a terminal request, so "host ls" is refused and
    // "-t host tmux attach" is not. The t may sit in a cluster such as -At, but a capital T does
    // not count. After "--" a word starting with a dash is still refused as destination.
    std::vector<Case> cases = {
        {"ssh host", "host"},
        {"ssh -p 2222 -i key me@host", "me@host"},
        {"ssh -L 8080:localhost:80 host", std::nullopt},
        {"ssh -L8080:localhost:80 host", "host"},
        {"ssh host ls", std::nullopt},
        {"ssh -t host tmux attach", "host"},
        {"ssh -At host top", "host"},
        {"ssh -AT host top", std::nullopt},
        {"ssh -- host", "host"},
        {"ssh -p 2200 -o StrictHostKeyChecking=no -- me@host", "me@host"},
        {"ssh -- -oProxyCommand=x", std::nullopt},
        {"ssh --", std::nullopt},
        {"ssh -- host ls", std::nullopt},
        {"ssh --help", std::nullopt},
        {"/usr/bin/ssh host", "host"},
        {"sshpass ssh host", std::nullopt},
        {"ssh -p", std::nullopt},
        {"ssh -N host", std::nullopt},
        {"ssh -v", std::nullopt},
        {"ssh", std::nullopt},
    };
    for (const auto& c : cases) {
        auto inv = remote::parse_ssh_invocation(command_argv(c.line));
        EXPECT_EQ(inv ? std::optional<std::string>(inv->destination) : std::nullopt, c.destination) << c.line;
    }
    auto inv = remote::parse_ssh_invocation(command_argv("ssh -p 2222 -v -L8080:x:80 me@host -t top"));
    ASSERT_TRUE(inv);
    // The -t and the command after the destination are both left out, so a caller can append its
    // own command.
    EXPECT_EQ(inv->argv, (std::vector<std::string>{"ssh", "-p", "2222", "-v", "-L8080:x:80", "me@host"}));
    EXPECT_EQ(inv->options, (std::vector<std::string>{"-p", "2222", "-v", "-L8080:x:80"}));
    // A saved host's line keeps its "--", so whatever is appended after the
    // destination stays the remote command.
    inv = remote::parse_ssh_invocation(command_argv("ssh -p 2200 -- me@host"));
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->argv, (std::vector<std::string>{"ssh", "-p", "2200", "--", "me@host"}));
    EXPECT_EQ(remote::ssh_remote_command(command_argv("ssh -t -- host tmux attach")), "tmux attach");
}

TEST(SshInvocation, RemoteCommandAndTty) {
    EXPECT_EQ(remote::ssh_remote_command(command_argv("ssh -t host tmux attach")), "tmux attach");
    EXPECT_EQ(remote::ssh_remote_command(command_argv("ssh host")), std::nullopt);
    EXPECT_EQ(remote::ssh_remote_command(command_argv("ssh host ls")), std::nullopt);
    EXPECT_TRUE(remote::argv_requests_tty(command_argv("ssh host -tt x")));
    // After "--" the word -t is no longer an option.
    EXPECT_FALSE(remote::argv_requests_tty(command_argv("ssh -- -t")));
    EXPECT_FALSE(remote::argv_requests_tty(command_argv("ssh --tty host")));
}

TEST(ForegroundArgv, ReadsThisProcess) {
    // The first argument must contain the test program's name, so renaming that binary breaks this
    // check.
    auto argv = remote::foreground_argv(::getpid());
    ASSERT_TRUE(argv);
    EXPECT_NE(argv->front().find("lorv_core_tests"), std::string::npos);
    EXPECT_EQ(remote::foreground_argv(0), std::nullopt);
}
