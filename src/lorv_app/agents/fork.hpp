#pragma once
// A tab's agent session as its context menu and the fork and copy actions
// read it, and those actions: forking the active pane's agent session into
// a new tab or an even split beside it, and copying its session id.

#include <optional>
#include <string>
#include <utility>

#include "lorv_app/window/view/services.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::terminal::view {
class TerminalView;
}
namespace lorv_app::window::model {
class LorvApp;
}

namespace lorv_app::agents {

struct TabAgentSession {
    std::optional<std::string> session_id;
    // "Fork Session" when the agent can fork.
    std::optional<std::string> fork_label;
    // The pane's shell is inside an SSH hop.
    bool remote = false;
};

// The agent session of the tab's focused (else first) pane with that pane;
// none without a tab, a terminal leaf or a foreground agent.
std::optional<std::pair<lorv::ui::Entity<lorv_app::terminal::view::TerminalView>, TabAgentSession>> tab_agent_session(
    const lorv_app::window::model::LorvApp& state, std::size_t index, lorv::ui::App& app);

// Fills the window's fork, copy and send hooks, and the settings overlay's
// Agents page.
void install(lorv::ui::App& app);

}  // namespace lorv_app::agents
