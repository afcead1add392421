// Closing panes and tabs: a close that would lose work (a live SSH
// connection, a working agent, a running command) asks first, one prompt
// per window at a time; closed tabs are kept for reopening.

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::window::model {

namespace i18n = lorv_app::i18n;
namespace cli = lorv_core::config::cli_agent;
using namespace lorv::ui;

namespace {

namespace msg = lorv_app::i18n::msg;

// Gives the sentence for one reason. LiveSsh carries no data and is what remains once the other
// two alternatives are ruled out.
std::string reason_detail(const CloseReason& reason) {
    if (const auto* a = std::get_if<AgentBusy>(&reason)) return i18n::t_fmt(msg::CloseAgentBusy, {{"agent", a->agent}});
    if (const auto* r = std::get_if<Running>(&reason)) return i18n::t_fmt(msg::CloseStillRunning, {{"what", r->what}});
    return std::string(i18n::t(msg::CloseSshDetail));
}

// Shows a Keep / Close prompt (Keep the default); `on_close` runs in the window when the
// answer is Close. The window's one prompt flag is cleared on any answer.
void ask(LorvApp& self, Prompt prompt, std::function<void(LorvApp&, Context<LorvApp>&)> on_close, Context<LorvApp>& cx) {
    Window* w = self.window(cx.app());
    // Leaves before the flag is set: with no window there is no answer to clear it, and later
    // prompts would be blocked.
    if (!w) return;
    // Set before the platform call, so an answer that arrives during the call still leaves it
    // cleared.
    self.close_prompt_open = true;
    prompt.level = PromptLevel::Warning;
    prompt.buttons = {std::string(i18n::t(msg::Keep)), std::string(i18n::t(msg::Close))};
    App* app = &cx.app();
    auto weak = cx.weak_entity();
    cx.app().platform().prompt(&w->platform_window(), prompt,
                               [app, weak, on_close = std::move(on_close)](std::optional<std::size_t> answer) {
                                   weak.update(*app, [&](LorvApp& s, Context<LorvApp>& scx) {
                                       s.close_prompt_open = false;
                                       // The answer is an index into the buttons: 0 is Keep, 1 is
                                       // Close. A prompt dismissed without a choice gives no index
                                       // and counts as Keep.
                                       if (answer == 1) on_close(s, scx);
                                       scx.notify();
                                   });
                               });
}

}  // namespace

// True for a pane with a remote context whose shell has not ended, provided the setting asks for
// the warning.
bool LorvApp::leaf_is_warn_ssh(const Entity<TerminalView>& view, App& app) const {
    const auto* v = view.read(app);
    return v && ssh_warn_on_close && v->terminal.remote_context() && !v->terminal.state->exited.load();
}

// Finds the first reason that applies, in the order SSH, agent, command; nullopt means the pane
// may close without a question. With the SSH warning switched off, a remote pane can still be held
// by one of the other two.
std::optional<CloseReason> LorvApp::leaf_close_reason(const Entity<TerminalView>& view, App& app) const {
    if (leaf_is_warn_ssh(view, app)) return LiveSsh{};
    const auto* v = view.read(app);
    if (!v) return std::nullopt;
    // An agent that is neither working nor waiting is no reason in itself, but the test for a
    // running command below still applies to it.
    if (auto agent = v->terminal.foreground_agent())
        if (auto s = v->terminal.agent_session();
            s && (s->status == cli::AgentStatus::Working || s->status == cli::AgentStatus::Waiting))
            return AgentBusy{std::string(cli::label(*agent))};
    if (v->terminal.shell_active() && v->poll.command_started)
        return Running{running_text(v->terminal.running_command(), v->poll.command_title, v->title)};
    return std::nullopt;
}

void LorvApp::ask_before_closing(CloseTarget target, CloseReason reason, Context<LorvApp>& cx) {
    // A second request while a prompt is open is dropped, not queued.
    if (close_prompt_open) return;
    Prompt prompt;
    if (std::holds_alternative<LiveSsh>(reason)) {
        prompt.message = std::string(i18n::t(msg::CloseSshTitle));
    } else {
        const Tab* tab = active_tab();
        // Closing the only pane of a tab closes the tab, so the title speaks of a pane only when
        // there are others beside it.
        const bool pane = target.kind == CloseTargetKind::Pane && tab && tab->pane.leaves().size() > 1;
        prompt.message = std::string(i18n::t(pane ? msg::ClosePaneTitle : msg::CloseTabTitle));
    }
    prompt.detail = reason_detail(reason);
    ask(
        *this, std::move(prompt), [target](LorvApp& self, Context<LorvApp>& cx) {
            // The close is forced because the question has been answered; without that the same
            // reason would raise it again.
            if (target.kind == CloseTargetKind::Pane) return self.close_pane_inner(true, cx);
            // The tab is looked up by id, since its index may have changed while the prompt was
            // up. If it has gone, nothing is closed.
            for (std::size_t i = 0; i < self.tabs.size(); ++i)
                if (self.tabs[i].id == target.tab) return self.close_tab_inner(i, true, cx);
        },
        cx);
}

// Closes the focused pane of the active tab. Without force it asks first when that pane has a
// reason, and the answer comes back here with force set.
void LorvApp::close_pane_inner(bool force, Context<LorvApp>& cx) {
    Window* w = window(cx.app());
    Tab* tab = active_tab();
    if (!w || !tab) return;
    if (!force)
        if (auto slot = tab->focused_or_first_slot(*w, cx.app()); slot && slot->as_terminal())
            if (auto reason = leaf_close_reason(*slot->as_terminal(), cx.app()))
                return ask_before_closing({CloseTargetKind::Pane, tab->id}, std::move(*reason), cx);
    zoomed.reset();
    auto focused = tab->pane.focused_leaf(*w, cx.app());
    if (!focused) {
        // With no focused leaf, a tab of one pane closes whole; among several panes there is no
        // telling which was meant, so none closes.
        if (tab->pane.leaves().size() <= 1) close_tab_inner(active, force, cx);
        return;
    }
    const auto result = tab->pane.close_leaf(focused->id());
    if (result == pane_tree::CloseResult::Closed) {
        if (const auto* t = focused->as_terminal()) kill_pane(*t, cx.app());
        focus_active(cx);
        save_session(cx);
        cx.notify();
    } else if (result == pane_tree::CloseResult::WholeTree) {
        // The last leaf is not taken out of the tree here. The tab close handles it, so the tab is
        // also kept for reopening.
        close_tab_inner(active, force, cx);
    }
}

// Closes one tab. Without force the first terminal with a reason raises the question and nothing
// else happens until it is answered.
void LorvApp::close_tab_inner(std::size_t index, bool force, Context<LorvApp>& cx) {
    if (index >= tabs.size()) return;
    if (!force)
        for (const auto& t : tabs[index].pane.terminals())
            if (auto reason = leaf_close_reason(t, cx.app()))
                return ask_before_closing({CloseTargetKind::Tab, tabs[index].id}, std::move(*reason), cx);
    zoomed.reset();
    Tab& tab = tabs[index];
    // Recorded before the panes are killed and the tab is erased, while its layout can still be
    // read. The index keeps the place it had.
    closed_tabs.push_back(SessionTab{pane_to_session(tab.pane, cx.app()), tab.group, tab.name, std::nullopt, index});
    // New entries go to the back, so the one dropped from the front is the oldest.
    if (closed_tabs.size() > kClosedTabsKept) closed_tabs.erase(closed_tabs.begin());
    for (const auto& t : tab.pane.terminals()) kill_pane(t, cx.app());
    tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));
    // Keeps active on the same tab where it can. With four tabs and active 2, closing 0 makes it
    // 1, and closing 2 leaves it at 2, now the following tab. With active 3, closing any tab makes
    // it 2.
    if (tabs.empty())
        active = 0;
    else if (active >= tabs.size())
        active = tabs.size() - 1;
    else if (index < active)
        --active;
    focus_active(cx);
    save_session(cx);
    cx.notify();
}

// Closes several tabs with at most one question for all of them. The indices must be valid and
// ascending, as both callers below build them.
void LorvApp::close_many(std::vector<std::size_t> indices, Context<LorvApp>& cx) {
    // Tabs with a live SSH connection stay without a question.
    std::erase_if(indices, [&](std::size_t i) {
        for (const auto& t : tabs[i].pane.terminals())
            if (leaf_is_warn_ssh(t, cx.app())) return true;
        return false;
    });
    std::vector<std::string> busy;
    for (std::size_t i : indices)
        for (const auto& t : tabs[i].pane.terminals())
            if (auto reason = leaf_close_reason(t, cx.app())) {
                busy.push_back(reason_detail(*reason));
                // One reason per tab is enough, so the size of busy is the number of busy tabs and
                // can be used as the count in the title.
                break;
            }
    std::vector<TabId> ids;
    // Ids replace the indices here because each close shifts the tabs behind it.
    for (std::size_t i : indices) ids.push_back(tabs[i].id);
    auto close_all = [ids](LorvApp& self, Context<LorvApp>& cx) {
        // Last first, by id: the answer may come after the tabs moved.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it)
            for (std::size_t i = 0; i < self.tabs.size(); ++i)
                if (self.tabs[i].id == *it) {
                    // Forced, because the one question covers them all. Going from last to first
                    // also records each tab's original index: closing 1, 2 and 3 stores 3, 2, 1,
                    // where the other order would store 1 each time.
                    self.close_tab_inner(i, true, cx);
                    break;
                }
    };
    // With nothing busy the tabs close at once, even while another prompt is open; only a close
    // that has to ask is dropped.
    if (busy.empty()) return close_all(*this, cx);
    if (close_prompt_open) return;
    Prompt prompt;
    prompt.message = busy.size() == 1 ? std::string(i18n::t(msg::CloseTabTitle)) : i18n::t_plural(msg::CloseTabsCount, busy.size());
    for (const auto& line : busy) prompt.detail += (prompt.detail.empty() ? "" : "\n") + line;
    ask(*this, std::move(prompt), close_all, cx);
}

void LorvApp::close_other_tabs(std::size_t kept, Context<LorvApp>& cx) {
    // Without this test an index past the end would match no tab, and all of them would be listed
    // for closing.
    if (kept >= tabs.size()) return;
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (i != kept) indices.push_back(i);
    close_many(std::move(indices), cx);
}

void LorvApp::close_tabs_right_of(std::size_t index, Context<LorvApp>& cx) {
    // Also keeps index + 1 below from wrapping to 0 for the largest value, which would list every
    // tab. For the last tab the list is empty and nothing closes.
    if (index >= tabs.size()) return;
    std::vector<std::size_t> indices;
    for (std::size_t i = index + 1; i < tabs.size(); ++i) indices.push_back(i);
    close_many(std::move(indices), cx);
}

}  // namespace lorv_app::window::model
