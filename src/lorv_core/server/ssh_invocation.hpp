#pragma once
// Recognising interactive ssh sessions from command lines, and reading the
// command line of a running process.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lorv_core::server::remote {

struct SshInvocation {
    std::vector<std::string> argv;  // up to and including the destination
    std::string destination;
    std::vector<std::string> options;  // option words, with separate arguments
    bool operator==(const SshInvocation&) const = default;
};

// The arguments of a running process; none when unreadable or empty.
std::optional<std::vector<std::string>> foreground_argv(pid_t pid);
// An interactive ssh session's command line; none for anything else
// (tunnels, forwards, remote commands without a terminal).
std::optional<SshInvocation> parse_ssh_invocation(const std::vector<std::string>& words);
// Whether the command line asks ssh for a terminal (-t, -tt, a cluster with t
// and without T), up to a "--".
bool argv_requests_tty(const std::vector<std::string>& words);
// The remote command of an accepted ssh command line, words joined by spaces.
std::optional<std::string> ssh_remote_command(const std::vector<std::string>& words);

}  // namespace lorv_core::server::remote
