#pragma once
// The command lines typed into a fresh shell to resume or fork a coding
// agent's session. The session id and the launch arguments come from what
// programs in the pane reported, which a program can forge: an id the
// agent catalogue does not accept drops the command (logged), and every
// word is quoted for the shell.

#include <optional>
#include <string>
#include <vector>

#include "lorv_core/config/cli_agent.hpp"

namespace lorv_app::terminal::view {

struct AgentResume {
    std::optional<lorv_core::config::cli_agent::CLIAgent> agent;
    std::optional<std::string> session_id;
    std::optional<std::vector<std::string>> argv;
};

// None unless restoring is on and the agent, its session id and its
// arguments make a command.
std::optional<std::string> agent_resume_command(const AgentResume& facts, bool restore_enabled);
std::optional<std::string> agent_fork_command(const AgentResume& facts);

}  // namespace lorv_app::terminal::view
