// Opening, copying, reopening and switching a window's tabs.

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/pane_tree/clone_plan.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::window::model {

namespace log = lorv_core::base::log;
using namespace lorv::ui;

namespace {
namespace msg = lorv_app::i18n::msg;
}

std::size_t LorvApp::insertion_index() const {
    if (new_tab_at_end) return tabs.size();
    return std::min(active + 1, tabs.size());
}

void LorvApp::leave_active_tab(Context<LorvApp>& cx) {
    if (Tab* tab = active_tab())
        if (auto f = focused_leaf_id(cx)) tab->last_focused = *f;
    zoomed.reset();
}

void LorvApp::add_tab(Tab tab, Context<LorvApp>& cx, std::optional<std::size_t> place) {
    const std::size_t at = place ? std::min(*place, tabs.size()) : tabs.empty() ? 0
                                                                                : insertion_index();
    tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
    active = at;
    focus_active(cx);
    save_session(cx);
    cx.notify();
}

void LorvApp::new_tab_with_cwd(std::optional<std::string> cwd, std::optional<ShellSpec> shell, Context<LorvApp>& cx,
                               std::optional<LiveCwd> live) {
    if (!guard_local_spawn(cx)) return;
    PaneSlot slot = new_terminal(cwd, std::nullopt, std::move(shell), cx, std::move(live));
    notice.reset();
    leave_active_tab(cx);
    Tab tab(Pane::leaf(slot));
    if (auto group = spawn_group(cwd, cx.app())) tab.group = std::move(*group);
    add_tab(std::move(tab), cx);
}

void LorvApp::new_tab_running(std::optional<std::string> cwd, std::string command, Context<LorvApp>& cx) {
    const std::size_t before = tabs.size();
    new_tab_with_cwd(std::move(cwd), std::nullopt, cx);
    Tab* tab = active_tab();
    if (tabs.size() == before || !tab) {
        log::warn("lorv_app::window::model", "no tab opened for {:?}; not writing it to another pane", command);
        return;
    }
    auto slot = tab->pane.first_leaf();
    if (!slot) return;
    // Every shell starts behind a placeholder: the command is typed once
    // the shell has landed and is ready.
    if (slot->as_pending()) return apply_clone_follow_up(*slot, {std::move(command)});
    if (const auto* v = slot->as_terminal())
        v->update(cx.app(), [&](TerminalView& view, Context<TerminalView>&) { view.run_command_line(command); });
}

std::optional<LiveCwd> LorvApp::focused_live_cwd(App& app) const {
    Window* w = window(app);
    const Tab* tab = active_tab();
    if (!tab || !w) return std::nullopt;
    if (auto slot = tab->focused_or_first_slot(*w, app); slot && slot->as_terminal())
        if (const auto* v = slot->as_terminal()->read(app)) return LiveCwd::of(*v);
    return std::nullopt;
}

void LorvApp::new_tab_with_shell(std::optional<ShellSpec> shell, Context<LorvApp>& cx) {
    std::optional<LiveCwd> live = focused_live_cwd(cx.app());
    // The tab and its placeholder show now; a question to the server, when
    // there is one, is the spawn's to ask.
    std::optional<std::string> reported = live ? live->reported : std::nullopt;
    if (live && !live->ask) live.reset();
    new_tab_with_cwd(std::move(reported), std::move(shell), cx, std::move(live));
}

void LorvApp::copy_tab(std::size_t index, Context<LorvApp>& cx) {
    Window* w = window(cx.app());
    if (index >= tabs.size() || !w) return;
    auto slot = tabs[index].focused_or_first_slot(*w, cx.app());
    if (!slot || !slot->as_terminal()) return;
    const auto* source = slot->as_terminal()->read(cx.app());
    if (!source || !guard_local_spawn(cx)) return;
    auto plan = pane_tree::plan_for(*source);
    std::optional<std::string> cwd = plan.cwd ? std::optional(plan.cwd->string()) : std::nullopt;
    PaneSlot made = new_terminal(cwd, std::nullopt, plan.shell, cx);
    apply_clone_follow_up(made, std::move(plan.follow_up));
    leave_active_tab(cx);
    Tab tab(Pane::leaf(made));
    if (auto group = spawn_group(cwd, cx.app())) tab.group = std::move(*group);
    add_tab(std::move(tab), cx);
}

void LorvApp::reopen_closed_tab(Context<LorvApp>& cx) {
    if (closed_tabs.empty()) return;
    SessionTab record = std::move(closed_tabs.back());
    closed_tabs.pop_back();
    auto tree = restore_pane(record.root, alive_panes_on(route()), cx);
    if (!tree) {
        notify_window_error(std::string(lorv_app::i18n::t(msg::ReopenTabFailed)), cx);
        closed_tabs.push_back(std::move(record));
        return;
    }
    leave_active_tab(cx);
    Tab tab(std::move(*tree));
    tab.name = record.name;
    tab.group = record.group;
    // Back where it stood when it was closed.
    add_tab(std::move(tab), cx, record.place);
}

void LorvApp::activate(std::size_t index, Context<LorvApp>& cx) {
    if (index >= tabs.size() || index == active) return;
    if (Tab* tab = active_tab()) {
        if (auto f = focused_leaf_id(cx)) tab->last_focused = *f;
        tab->zoom = std::exchange(zoomed, std::nullopt);
    }
    active = index;
    Tab& arrived = tabs[active];
    if (auto z = std::exchange(arrived.zoom, std::nullopt); z && arrived.holds(z->id())) zoomed = z;
    focus_active(cx);
    save_session(cx);
    cx.notify();
}

}  // namespace lorv_app::window::model
