// The window's keyboard regions: the panes, the tab sidebar and the right
// panel. A region key steps between the ones shown, as F6 does in desktop
// applications (on Ctrl, since terminal programs use F6 itself); the
// panel's own tab keys land in it; Escape in it gives the keys back to the
// pane. While the keyboard is in the panel a key reaches the panel or
// nothing: the pane gets no key until the focus is back in it.

#include <array>

#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/slots.hpp"

namespace lorv_app::window::view {

namespace {
enum class Region : std::uint8_t { Pane,
                                   Sidebar,
                                   Panel };
constexpr std::array kOrder{Region::Pane, Region::Sidebar, Region::Panel};
}  // namespace

namespace {
// The panel draws its body only with a tab to show and a body to draw:
// the keys never go to a region that is not drawn.
bool panel_takes_keys(const RootView& r, App& app) {
    return r.right_panel_visible && !r.app_state(app).tabs.empty() && Slots::of(app).right_panel_body;
}
}  // namespace

void RootView::show_right_panel_tab(RightPanelTab tab, Window& window, Context<RootView>& cx) {
    set_right_panel_tab(tab, cx);
    if (panel_takes_keys(*this, cx.app())) window.focus_first_inside(panel_body);
}

void RootView::leave_right_panel(Window& window, Context<RootView>& cx) { focus_active(window, cx); }

void RootView::cycle_region(bool forward, Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    if (app_state(app).tabs.empty()) return;
    auto shown = [&](Region r) {
        switch (r) {
            case Region::Pane: return true;
            case Region::Sidebar: return sidebar_shown(app);
            case Region::Panel: return panel_takes_keys(*this, app);
        }
        return false;
    };
    const Region now = panel_region.contains_focused(window)     ? Region::Panel
                       : sidebar_region.contains_focused(window) ? Region::Sidebar
                                                                 : Region::Pane;
    std::size_t at = static_cast<std::size_t>(now);
    Region next = now;
    for (std::size_t step = 1; step <= kOrder.size(); ++step) {
        const std::size_t i = forward ? (at + step) % kOrder.size() : (at + kOrder.size() - step) % kOrder.size();
        if (shown(kOrder[i])) {
            next = kOrder[i];
            break;
        }
    }
    if (next == now) return;
    switch (next) {
        case Region::Pane: focus_active(window, cx); break;
        case Region::Panel: window.focus_first_inside(panel_body); break;
        case Region::Sidebar:
            // The sidebar's search field, found while the tab area draws;
            // without one, the sidebar's first control.
            window.focus_first_inside(sidebar_region);
            search_tabs_pending = true;
            window.refresh();
            cx.notify();
            break;
    }
}

}  // namespace lorv_app::window::view
