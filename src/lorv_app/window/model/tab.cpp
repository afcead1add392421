/*
 * Answers where a tab's focus belongs and what its label shows, reading the pane tree and the
 * terminal views in it without changing either. The label is drawn from one leaf: the focused one,
 * else the one the tab remembers, else the first. If that leaf is still pending, only the name and
 * id are filled in. The ordering of tabs by last use works on plain stamps and needs no tab.
 */
#include "lorv_app/window/model/tab.hpp"

#include <algorithm>

#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::window::model {

// The remembered leaf may have been closed since; its id then matches nothing and the first leaf
// is taken.
std::optional<PaneSlot> Tab::focus_target() const {
    auto leaves = pane.leaves();
    if (leaves.empty()) return std::nullopt;
    if (last_focused)
        for (const auto& l : leaves)
            if (l.id() == *last_focused) return l;
    return leaves.front();
}

std::optional<PaneSlot> Tab::focused_or_first_slot(lorv::ui::Window& window, lorv::ui::App& app) const {
    if (auto f = pane.focused_leaf(window, app)) return f;
    return pane.first_leaf();
}

std::optional<lorv::ui::Entity<TerminalView>> Tab::title_leaf(lorv::ui::Window* window, lorv::ui::App& app) const {
    std::optional<PaneSlot> slot;
    if (window) slot = pane.focused_leaf(*window, app);
    if (!slot) slot = focus_target();
    if (!slot) return std::nullopt;
    if (const auto* t = slot->as_terminal()) return *t;
    return std::nullopt;
}

TabLabelView Tab::label_view(lorv::ui::Window* window, lorv::ui::App& app) const {
    TabLabelView out;
    out.name = name;
    out.id = id;
    auto leaf = title_leaf(window, app);
    if (!leaf) return out;
    const TerminalView* v = leaf->read(app);
    if (!v) return out;
    out.fallback = "lorv";
    if (auto stated = v->stated_title()) out.title = std::string(*stated);
    out.home = v->display_home(app);
    if (auto r = v->terminal.remote_context(); r && !lorv_core::base::text::is_blank(r->target)) out.remote = r->target;
    if (auto cwd = v->cwd()) out.cwd = lorv_core::base::text::lossy(cwd->string());
    out.alive = !v->terminal.state->exited.load();
    out.agent = v->terminal.foreground_agent();
    // An agent whose hooks never reported a session is idle, as far as
    // anyone knows; with no agent in the foreground there is no status.
    if (out.agent) {
        const auto s = v->terminal.agent_session();
        out.agent_status = s ? s->status : lorv_core::config::cli_agent::AgentStatus::Idle;
    }
    // Counts the finished terminals alone, so panes still starting are left out.
    out.pane_count = pane.terminals().size();
    return out;
}

// Returns indices, newest stamp first and zero stamps last. Equal stamps keep their order: {0, 5,
// 9, 0} gives 2, 1, 0, 3.
std::vector<std::size_t> mru_order(const std::vector<std::uint64_t>& stamps) {
    std::vector<std::size_t> order(stamps.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool za = stamps[a] == 0, zb = stamps[b] == 0;
        if (za != zb) return !za;
        return stamps[a] > stamps[b];
    });
    return order;
}

}  // namespace lorv_app::window::model
