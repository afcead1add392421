#pragma once
// A pane's facts (working directory, shown title, prompt state, remote
// context, coding agent) and how the signals of its output and the probes of
// its foreground process change them. Each change is announced through the
// pane's `Notify`, which sends a message to every subscriber.

#include <chrono>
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
    enum class Kind { Unknown,
                      NotSsh,
                      Ssh };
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

// The probes read the foreground program's command line and folder from
// /proc: a program pouring output would pay for them on every read. They
// run at once when another group takes the terminal and at a prompt, and
// otherwise at most once in `kEvery`. A read held back leaves a probe owed:
// the reader runs it when `owed()` comes even if no read follows, so the
// last state is always looked at (a wrapper that execs the agent right
// after the group took the terminal, then waits quietly for input).
class ProbePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kEvery{250};
    // Whether a read that wants the probes runs them now.
    bool due(bool at_prompt, std::optional<pid_t> fg_pgid, Clock::time_point now);
    // When the probe held back is owed; none while nothing was held back.
    std::optional<Clock::time_point> owed() const;
    // Nothing is left to look at (the shell has the terminal back).
    void forgive() { owed_ = false; }

private:
    std::optional<pid_t> fg_;
    Clock::time_point at_{};
    bool probed_ = false;
    bool owed_ = false;
};

// What one pass of the foreground probes found.
struct ForegroundProbes {
    std::optional<ForegroundHop> hop;
    std::optional<AgentProbe> agent;
    std::optional<std::string> cwd;
};
// A probe that found no agent clears the one the pane had; a remote pane
// keeps the agent its prompts named.
void apply_probes(PaneFacts& p, const ForegroundProbes& found, const Notify& notify);

void apply_remote_context(PaneFacts& p, const std::optional<wire::protocol::RemoteContext>& next, const Notify& notify);
void adopt_probed_remote(PaneFacts& p, const ForegroundHop& hop, const Notify& notify);
void apply_probed_cwd(PaneFacts& p, const std::optional<std::string>& probed, const Notify& notify);

}  // namespace lorv_core::server::pane
