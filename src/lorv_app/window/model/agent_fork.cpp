// Forking a coding agent's session into a new tab: the agent's own fork
// command, typed into a fresh shell in the pane's directory.

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/window/model/msg_ids.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/terminal/view/agent_resume.hpp"
#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::window::model {

namespace cli = lorv_core::config::cli_agent;
using namespace lorv::ui;

namespace {
namespace msg = lorv_app::i18n::msg;
}

void LorvApp::fork_agent_session(std::size_t index, Context<LorvApp>& cx, std::optional<ForkSplit> split) {
    Window* w = window(cx.app());
    if (index >= tabs.size() || !w) return;
    auto slot = tabs[index].focused_or_first_slot(*w, cx.app());
    // A pane whose machine is still being reached has no agent to ask yet.
    if (slot && slot->as_pending()) return notify_window(std::string(lorv_app::i18n::t(msg::ForkPaneStillConnecting)), cx);
    const auto* v = slot && slot->as_terminal() ? slot->as_terminal()->read(cx.app()) : nullptr;
    const auto agent = v ? v->terminal.foreground_agent() : std::nullopt;
    if (!agent) return notify_window(std::string(lorv_app::i18n::t(msg::ForkNoAgent)), cx);
    const std::string name(cli::label(*agent));
    const auto with_name = [&](lorv_app::i18n::L10nKey k) { return lorv_app::i18n::t_fmt(k, {{"name", name}}); };
    if (!cli::can_fork(*agent)) return notify_window(with_name(msg::ForkNoCommand), cx);
    if (v->terminal.remote_context()) return notify_window(with_name(msg::ForkRemotePane), cx);
    const auto session = v->terminal.agent_session();
    if (!session || !session->session_id) return notify_window(with_name(msg::ForkNoSessionId), cx);
    auto command = terminal::view::agent_fork_command({agent, session->session_id, session->launch_argv});
    if (!command) return notify_window(with_name(msg::ForkNotPlainToken), cx);
    if (session->status == cli::AgentStatus::Working) notify_window(with_name(msg::ForkMidTurn), cx);
    if (!guard_local_spawn(cx)) return;
    std::optional<std::string> cwd;
    if (auto dir = v->spawnable_cwd()) cwd = dir->string();
    // The fork runs in the shell the agent's pane runs, not the default one.
    std::optional<ShellSpec> shell = v->shell;
    const EntityId source = slot->id();
    if (split) {
        // The source tab comes forward first; a split whose source leaf has
        // gone starts no shell.
        activate(index, cx);
        if (index >= tabs.size() || !tabs[index].holds(source)) return;
    }
    PaneSlot made = new_terminal(cwd, std::nullopt, std::move(shell), cx);
    apply_clone_follow_up(made, {std::move(*command)});
    if (split) {
        if (!tabs[index].pane.split_leaf(source, split->axis, split->before, made)) return;
        zoomed.reset();
        focus_leaf(made, cx);
        save_session(cx);
        cx.notify();
        return;
    }
    zoomed.reset();
    leave_active_tab(cx);
    Tab tab(Pane::leaf(made));
    if (auto group = spawn_group(cwd, cx.app())) tab.group = std::move(*group);
    add_tab(std::move(tab), cx);
}

}  // namespace lorv_app::window::model
