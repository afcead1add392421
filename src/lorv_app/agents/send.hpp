#pragma once
// Handing terminal material to a coding agent already running in one of
// the window's panes: the selection of the current pane, or the
// uncommitted changes of its repository, typed into the agent as one
// prompt. Every failure is a desktop notice titled "lorv".

#include <optional>
#include <string>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::terminal::view {
class TerminalView;
}
namespace lorv_app::window::model {
class LorvApp;
}

namespace lorv_app::agents {

using lorv_app::window::model::LorvApp;
using StateCx = lorv::ui::Context<LorvApp>;

// The pane the prompt goes to: the first pane of the active tab with an
// agent in its foreground, else the first of the other tabs in order.
std::optional<lorv::ui::Entity<lorv_app::terminal::view::TerminalView>> agent_target_leaf(const LorvApp& state,
                                                                                          lorv::ui::App& app);
// Types the prompt into the target and brings its tab forward.
void deliver_agent_prompt(LorvApp& state, const std::string& prompt, StateCx& cx);
void send_selection_to_agent(LorvApp& state, StateCx& cx);
// Runs git off the interface thread; the prompt goes to the agent found
// when the diff lands.
void send_git_diff_to_agent(LorvApp& state, StateCx& cx);

}  // namespace lorv_app::agents
