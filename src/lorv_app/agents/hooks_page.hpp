#pragma once
// The Agents page's state changes on the interface thread: reading the
// chosen machine's hook states (a read a newer one has replaced lands as
// nothing), choosing another machine in the picker, and installing or
// removing one agent's hooks with the outcome shown in that agent's row.

#include <optional>
#include <string>

#include "lorv_app/agents/hook_jobs.hpp"
#include "lorv_app/agents/machines.hpp"
#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::agents {

using RootCx = lorv::ui::Context<lorv_app::window::view::RootView>;

// Starts a read of the chosen machine's states; nothing while the
// window's settings are closed. Leaves the list as it is until it lands.
void load_agent_hooks_states(lorv_app::window::view::RootView& root, RootCx& cx);
// A chip of the picker was clicked.
void choose_machine(lorv_app::window::view::RootView& root, const AgentHooksMachine& machine, RootCx& cx);
// An install (true) or remove (false) button of a row was clicked.
void run_agent_hooks_action(lorv_app::window::view::RootView& root, HookAgent agent, bool install, RootCx& cx);
// An action's result is back.
void land_agent_hooks_action(lorv_app::window::view::RootView& root, HookAgent agent, bool install,
                             const Result<HookOutcome>& result, RootCx& cx);

// The line an action's result leaves in its row.
std::string outcome_text(const Result<HookOutcome>& result, bool install);

}  // namespace lorv_app::agents
