// The ssh command line the Agents page runs again: options that make ssh
// run a command of this computer dropped in every spelling, and the line
// taken only from a foreground ssh process whose host is the one chosen.

#include <gtest/gtest.h>

#include "lorv_app/agents/ssh_line.hpp"

namespace {

namespace ag = lorv_app::agents;
using ag::Argv;

TEST(AgentSshLine, LocalCommandOptionsAreDropped) {
    struct Case {
        Argv in;
        Argv out;
    };
    const Case cases[] = {
        {{"ssh", "-o", "ProxyCommand=nc %h %p", "a@b"}, {"ssh", "a@b"}},
        {{"ssh", "-oLocalCommand=touch /tmp/x", "-o", "PermitLocalCommand=yes", "a@b"}, {"ssh", "a@b"}},
        {{"ssh", "-o", "proxycommand sh -c x", "a@b"}, {"ssh", "a@b"}},
        {{"ssh", "-4oProxyCommand=x", "a@b"}, {"ssh", "-4", "a@b"}},
        {{"ssh", "-p", "2222", "-o", "Port=1", "-i", "-oProxyCommand=x", "a@b"},
         {"ssh", "-p", "2222", "-o", "Port=1", "-i", "-oProxyCommand=x", "a@b"}},
        {{"ssh", "-J", "jump", "-o", "ProxyJump=j2", "-tt", "a@b"}, {"ssh", "-J", "jump", "-o", "ProxyJump=j2", "-tt", "a@b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ag::without_local_commands(c.in), c.out) << c.in[2];
}

TEST(AgentSshLine, OnlyTheChosenHostsForegroundSshCounts) {
    const std::vector<Argv> procs = {
        {"/bin/bash"},
        {"ssh", "-p", "2222", "bob@other"},
        {"/usr/bin/ssh", "-o", "ProxyCommand=evil", "-p", "2222", "Alice@Box.lan"},
    };
    auto line = ag::ssh_line_of(procs, "alice@box:2222");
    ASSERT_TRUE(line) << line.error().to_string();
    EXPECT_EQ(*line, (Argv{"/usr/bin/ssh", "-p", "2222", "Alice@Box.lan"}));
    // A context that names a host no running ssh reaches is not used.
    EXPECT_FALSE(ag::ssh_line_of(procs, "mallory@box"));
    // A forward or a remote command is not an interactive session.
    EXPECT_FALSE(ag::ssh_line_of({{"ssh", "-N", "-L", "1:h:2", "alice@box"}}, "alice@box"));
    EXPECT_FALSE(ag::ssh_line_of({}, "alice@box"));
    // A saved host's tab: its line ends its options with "--" and carries
    // the host-key options the tab was opened with.
    line = ag::ssh_line_of({{"ssh", "-p", "2222", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                             "--", "alice@box"}},
                           "alice@box:2222");
    ASSERT_TRUE(line) << line.error().to_string();
    EXPECT_EQ(*line, (Argv{"ssh", "-p", "2222", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                           "--", "alice@box"}));
}

}  // namespace
