#pragma once
// The Agents page's work off the interface thread: reading every agent's
// hook state on a machine, and installing or removing one agent's hooks
// there. A host is reached anew for each job with its ssh command line;
// installing there first puts the hook runner in place. Jobs on the same
// machine and agent run one after the other, so two quick clicks never
// lose an edit of one configuration file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/settings/agent_hooks_state.hpp"
#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/base/error.hpp"

namespace lorv_app::agents {

using lorv_core::agents::agent_hooks::HookAgent;
using lorv_core::agents::agent_hooks::HookOutcome;
using lorv_core::agents::agent_hooks::HooksState;
using lorv_core::agents::agent_hooks::HookTarget;
using lorv_core::base::Error;
using lorv_core::base::Result;
using Rows = std::vector<settings::AgentHookRow>;

// One row per hook-capable agent, in their order.
Rows hook_rows(const HookTarget& target);

// This computer's rows; none when its home or the running program is unknown.
std::optional<Rows> read_local_rows();
Result<Rows> read_remote_rows(const std::vector<std::string>& argv);

// Install (true) or remove (false). The local form takes the program the
// written hooks run; the remote one the program copied to the host.
Result<HookOutcome> local_action(HookAgent agent, bool install);
Result<HookOutcome> target_action(const HookTarget& target, std::string_view machine, HookAgent agent, bool install);
Result<HookOutcome> remote_action(const std::vector<std::string>& argv, HookAgent agent, bool install,
                                  const std::optional<std::filesystem::path>& executable);

// The error as the page shows it: its outermost message alone.
std::string outer_message(const Error& error);

}  // namespace lorv_app::agents
