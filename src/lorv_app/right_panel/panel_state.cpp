/*
 * Keeps one PanelState per window id in an application global: a lookup creates the map and the
 * entry when missing, and dropping a window erases its entry.
 */
#include "lorv_app/right_panel/panel_state.hpp"

#include "lorv_app/right_panel/file_tree/tree_state.hpp"

namespace lorv_app::right_panel {

namespace {
struct Panels {
    std::map<lorv::ui::WindowId, std::shared_ptr<PanelState>> by_window;
};
}  // namespace

PanelState::PanelState() : tree(std::make_unique<file_tree::FileTreeState>()) {
    info.query = [](std::shared_ptr<lorv_core::host::Host> host, std::uint64_t pane) { return query_procs(host, pane); };
}
// Defined here, where FileTreeState is complete; the header only declares it, and destroying the
// unique_ptr needs the whole type.
PanelState::~PanelState() = default;

PanelState& panel_state(lorv::ui::App& app, lorv::ui::WindowId window) {
    if (!app.has_global<Panels>()) app.set_global(Panels{});
    auto& slot = app.try_global<Panels>()->by_window[window];
    if (!slot) slot = std::make_shared<PanelState>();
    return *slot;
}

void drop_panel_state(lorv::ui::App& app, lorv::ui::WindowId window) {
    if (auto* p = app.try_global<Panels>()) p->by_window.erase(window);
}

}  // namespace lorv_app::right_panel
