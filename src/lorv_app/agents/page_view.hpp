#pragma once
// The Agents page of the settings overlay: its intro, the machine picker
// (only when a host besides this computer can be chosen), then the chosen
// machine's agents with their hook state and install and remove buttons,
// the loading note, or the reason the machine cannot be read.

#include <string>
#include <vector>

#include "lorv_app/agents/machines.hpp"
#include "lorv_app/settings/rows.hpp"

namespace lorv_app::agents {

lorv::ui::AnyElement render_agents_page(settings::PageScope& scope);

// The agent's name as the page and its search show it.
std::string agent_display_name(HookAgent agent);
// The first button's label for a state.
std::string install_label(HooksState state);
std::string state_label(HooksState state);

// Chips laid out in lines no wider than `width` (pixels) at the given
// interface scale: the indices of the machines on each line, in order.
std::vector<std::vector<std::size_t>> chip_lines(const std::vector<AgentHooksMachine>& machines, float width, float scale);

}  // namespace lorv_app::agents
