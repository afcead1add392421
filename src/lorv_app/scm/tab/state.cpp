/*
 * Keeps one tab state per window in an application global, made when first asked for. Erasing it
 * runs the destructor that raises the flag handed out by tab_reads, so reads started for a closed
 * window end.
 */
#include "lorv_app/scm/tab/state.hpp"

namespace lorv_app::scm::tab {

namespace {
struct Panels {
    std::map<lorv::ui::WindowId, std::shared_ptr<ScmPanelState>> by_window;
};
}  // namespace

ScmPanelState& panel_state(lorv::ui::App& app, lorv::ui::WindowId window) {
    if (!app.has_global<Panels>()) app.set_global(Panels{});
    auto& slot = app.try_global<Panels>()->by_window[window];
    if (!slot) slot = std::make_shared<ScmPanelState>();
    return *slot;
}

lorv_core::host::ReadLimits tab_reads(const ScmPanelState& s) {
    return {lorv_core::git::kReadDeadline, s.reads_end.flag()};
}

void drop_panel_state(lorv::ui::App& app, lorv::ui::WindowId window) {
    if (auto* p = app.try_global<Panels>()) p->by_window.erase(window);
}

}  // namespace lorv_app::scm::tab
