// Moving tabs: a new order of the whole list after a drag, and a tab's
// sidebar group.

#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::window::model {

using namespace lorv::ui;

void LorvApp::reorder_tabs(const std::vector<std::size_t>& order, Context<LorvApp>& cx) {
    if (order.size() != tabs.size()) return;
    std::vector<bool> seen(tabs.size(), false);
    bool identity = true;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] >= tabs.size() || seen[order[i]]) return;
        seen[order[i]] = true;
        identity = identity && order[i] == i;
    }
    if (identity) return;
    std::vector<Tab> moved;
    moved.reserve(tabs.size());
    std::size_t now_active = active;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == active) now_active = i;
        moved.push_back(std::move(tabs[order[i]]));
    }
    tabs = std::move(moved);
    active = now_active;
    save_session(cx);
    cx.notify();
}

void LorvApp::set_tab_group(std::size_t index, std::optional<GroupKey> key, Context<LorvApp>& cx) {
    if (index >= tabs.size()) return;
    tabs[index].group = std::move(key);
    save_session(cx);
    cx.notify();
}

}  // namespace lorv_app::window::model
