#pragma once
// A pane's facts (working directory, shown title, prompt state, remote
// context, coding agent) and how the signals of its output and the probes of
// its foreground process change them. Each change is announced through the
// pane's `Notify`, which sends a message to every subscriber.

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/layout/machine.hpp"
#include "lorv_core/server/sniff/pane_sniff.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::server::pane {

// Sends one message to the pane's controller and observers.
using Notify = std::function<void(const wire::protocol::DaemonMsg&)>;

// The facts kept in a pane's state (under its state lock).
struct PaneFacts {
    std::optional<std::string> cwd;
    std::optional<std::string> osc_title;
    std::optional<std::string> local_title;  // last identity seen while local
    std::optional<std::string> command;
    std::optional<std::int32_t> last_exit;
    bool shell_active = false;
    bool at_prompt = false;
    bool mark_at_prompt = false;
    bool cwd_from_shell = false;
    std::optional<wire::protocol::RemoteContext> remote;
    bool remote_prompt_seen = false;
    std::optional<config::cli_agent::CLIAgent> agent;
    std::optional<std::vector<std::string>> agent_argv;
    std::optional<config::cli_agent::AgentSessionState> agent_session;
    std::optional<wire::protocol::ShellSpec> shell;
};

// What a pane publishes into its record of the machine layout.
using layout::machine::ObservedFacts;

using AgentProbe = std::pair<config::cli_agent::CLIAgent, std::vector<std::string>>;

void apply_signals(PaneFacts& p, const sniff::SniffSignals& s, const config::cli_agent::AgentAliases& aliases,
                   const Notify& notify);
void apply_agent(PaneFacts& p, const std::optional<AgentProbe>& probe, const Notify& notify);
ObservedFacts observed_facts(const PaneFacts& p);
bool facts_changed(const ObservedFacts& before, const ObservedFacts& after);

// --- foreground process and remote context ---------------------------------

struct ForegroundHop {
    enum class Kind { Unknown, NotSsh, Ssh };
    Kind kind = Kind::Unknown;
    std::optional<wire::protocol::RemoteContext> context;  // only for Ssh
    bool operator==(const ForegroundHop&) const = default;
};

// Probes of the process owning the pane's terminal; `master` is the PTY
// master's descriptor, held under its lock by the caller.
std::optional<pid_t> pty_foreground_pgid(int master);
std::optional<std::string> foreground_cwd(int master, std::optional<pid_t> shell_pid);
std::optional<AgentProbe> foreground_agent(int master, const config::cli_agent::AgentAliases& aliases);
ForegroundHop inspect_foreground_hop(int master);
// The same verdicts from facts already read (the probes above use them).
ForegroundHop hop_from_argv(const std::optional<std::vector<std::string>>& argv);

// The marks of a chunk come from a program inside the shell, not the shell:
// at a prompt, local, and the terminal owned by another process group.
bool prompt_marks_relayed(const sniff::SniffSignals& s, bool remote_unset, std::optional<pid_t> shell_pid,
                          std::optional<pid_t> fg_pgid);
// Whether the chunk's foreground probes run.
bool probes_due(const sniff::SniffSignals& s, bool remote_unset, std::optional<pid_t> shell_pid,
                std::optional<pid_t> fg_pgid);

void apply_remote_context(PaneFacts& p, const std::optional<wire::protocol::RemoteContext>& next, const Notify& notify);
void adopt_probed_remote(PaneFacts& p, const ForegroundHop& hop, const Notify& notify);
void apply_probed_cwd(PaneFacts& p, const std::optional<std::string>& probed, const Notify& notify);

}  // namespace lorv_core::server::pane
