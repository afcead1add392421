#pragma once
// The machines the Agents page offers for a window: this computer, then
// every SSH host one of the window's panes is connected to, once per host
// label, in byte order of the labels. A host is reachable only while such a
// pane is open: the page reaches it with that pane's own ssh.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/settings/agent_hooks_state.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::model {
class LorvApp;
}

namespace lorv_app::agents {

using settings::HookAgent;
using settings::HooksState;

struct AgentHooksMachine {
    std::string label;
    // Absent for this computer.
    std::optional<settings::AgentSshTarget> ssh_target;
    // 0 for this computer; a host's id only names its picker choice.
    std::uint64_t host_id = 0;
};

// A pane connected somewhere over ssh, as its server reported it.
struct PaneSsh {
    std::vector<std::string> argv;
    std::string target;
    std::uint64_t pane_id = 0;
};

// FNV-1a 64 of "agent-hooks-ssh:" and the label; never 0.
std::uint64_t machine_host_id(std::string_view label);
// This computer, then the hosts of the panes (in tab then leaf order): a
// pane without a user in its destination adds none; the first pane met for
// a label is the one kept.
std::vector<AgentHooksMachine> machines_from(const std::vector<PaneSsh>& panes);
// The window's panes on this computer's server that report an ssh hop.
std::vector<PaneSsh> window_ssh_panes(const lorv_app::window::model::LorvApp& state, lorv::ui::App& app);
std::vector<AgentHooksMachine> agent_hooks_machines(const lorv_app::window::model::LorvApp& state, lorv::ui::App& app);
// The same for a window by its id (readable while its root view updates).
std::vector<AgentHooksMachine> window_machines(lorv::ui::App& app, lorv::ui::WindowId window);

}  // namespace lorv_app::agents
