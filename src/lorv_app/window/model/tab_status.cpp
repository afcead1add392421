// Small questions and commands about one tab: its SSH mark, its working
// directory as text, copying it, marking finished agent results unread
// again, and whether the window may start shells at all.

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::window::model {

namespace cli = lorv_core::config::cli_agent;
using namespace lorv::ui;

namespace {
namespace msg = lorv_app::i18n::msg;
}

bool LorvApp::guard_local_spawn(Context<LorvApp>& cx) {
    if (!remote || remote->route_header()) return true;
    const std::string machine = remote->label.value_or(remote->target.display());
    notify_window_error(lorv_app::i18n::t_fmt(msg::NoConnectionDetails, {{"machine", machine}}), cx);
    return false;
}

bool tab_ssh_dot(const Tab& tab, App& app) {
    auto target = tab.focus_target();
    if (!target || !target->as_terminal()) return false;
    const auto* v = target->as_terminal()->read(app);
    return v && v->terminal.remote_context().has_value();
}

std::optional<std::string> LorvApp::tab_cwd_text(std::size_t index, App& app) const {
    Window* w = window(app);
    if (index >= tabs.size() || !w) return std::nullopt;
    auto slot = tabs[index].focused_or_first_slot(*w, app);
    if (!slot || !slot->as_terminal()) return std::nullopt;
    const auto* v = slot->as_terminal()->read(app);
    if (!v) return std::nullopt;
    auto dir = v->cwd();
    if (!dir) return std::nullopt;
    return lorv_core::base::text::lossy(dir->native());
}

void LorvApp::copy_active_cwd(Context<LorvApp>& cx) {
    if (auto text = tab_cwd_text(active, cx.app())) cx.app().write_to_clipboard(ClipboardItem{{ClipboardEntry::of_text(*text)}});
}

void LorvApp::mark_tab_unread(std::size_t index, Context<LorvApp>& cx) {
    if (index >= tabs.size()) return;
    std::optional<EntityId> focus_target;
    if (index == active)
        if (auto t = tabs[index].focus_target()) focus_target = t->id();
    for (const auto& view : tabs[index].pane.terminals()) {
        const auto* v = view.read(cx.app());
        if (!v) continue;
        auto session = v->terminal.agent_session();
        if (!session || session->status != cli::AgentStatus::Done) continue;
        const bool keep = focus_target == view.id();
        view.update(cx.app(), [&](TerminalView& t, Context<TerminalView>& tcx) {
            t.agent_result_unread = true;
            t.keep_unread_on_focus = keep;
            t.note_agent_result_unread(tcx.app());
            tcx.notify();
        });
    }
    cx.notify();
}

}  // namespace lorv_app::window::model
