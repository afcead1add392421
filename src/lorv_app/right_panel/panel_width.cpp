/*
 * Turns the chosen panel width into the shown one and lets a drag on the panel's left edge change
 * the choice. panel_width stores the sidebar and document flags in the window's ResizeState, and
 * the move handler reads them back to apply the same upper limit. A press only sets `dragging` and
 * asks for a redraw; the move and release listeners are registered by a panel_edge drawn while
 * that flag is set.
 */
#include "lorv_app/right_panel/panel_width.hpp"

#include <algorithm>

#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::right_panel {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv_app::window::view::RootView;

float right_panel_max(float viewport, bool sidebar, bool document) {
    // With a 1200 px viewport, sidebar and document leave 1200 - 360 - 180 - 280 = 380; with
    // neither, the room is 840 and the half-window cap gives 600. At 700 with both, the room is
    // negative and the result is kPanelMin.
    const float room = viewport - kTerminalRoom - (sidebar ? kSidebarReserve : 0) - (document ? kDocumentReserve : 0);
    return std::max(std::min(room, viewport / 2), kPanelMin);
}

float right_panel_px(float viewport, float chosen, bool sidebar, bool document) {
    // std::clamp needs its low bound not above its high one, which holds because right_panel_max
    // never returns less than kPanelMin.
    return std::clamp(chosen, kPanelMin, right_panel_max(viewport, sidebar, document));
}

float panel_width(RootView& root, float viewport, bool sidebar, bool document, App& app) {
    PanelState& p = panel_state(app, root.window_id());
    p.resize.sidebar = sidebar;
    p.resize.document = document;
    const auto* c = lorv_app::window::view::config_of(app);
    // A dragged width outranks the configuration, also after the release, which leaves it set.
    const float chosen = p.resize.width.value_or(c ? c->right_panel_width : kPanelMin);
    p.resize.shown = right_panel_px(viewport, chosen, sidebar, document);
    return p.resize.shown;
}

AnyElement panel_edge(RootView& root, Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    PanelState& p = panel_state(app, root.window_id());
    const WindowId id = root.window_id();
    const Hsla lit = lorv::kit::Theme::of(app).color(Slot::DragBorder);
    auto line = div().w(px(1)).h_full().hover([lit](Style& s) { s.background = Fill(lit); });
    if (p.resize.dragging) line.bg(lit);
    auto handle = div().id("right-panel-resize").position_absolute().top(px(0)).left(px(-4)).w(px(8)).h_full().flex().items_center().justify_center().cursor(CursorStyle::ResizeLeftRight).occlude().child(std::move(line));
    handle.on_mouse_down(MouseButton::Left, [id](const MouseDownEvent&, Window& w, App& a) {
        a.stop_propagation();
        panel_state(a, id).resize.dragging = true;
        w.refresh();
    });
    // While dragging, the pointer's distance from the window's right edge
    // (where the panel ends) is the width.
    if (p.resize.dragging)
        window.on_mouse_event<MouseMoveEvent>([id](const MouseMoveEvent& e, DispatchPhase phase, Window& win, App& a) {
            ResizeState& st = panel_state(a, id).resize;
            if (!st.dragging || phase != DispatchPhase::Capture) return;
            const float viewport = win.viewport_size().width;
            const float max = right_panel_max(viewport, st.sidebar, st.document);
            // The pointer at x = 900 in a 1200 px window asks for 300.
            st.width = std::min(std::max(viewport - e.position.x, kPanelMin), max);
            win.refresh();
        });
    if (p.resize.dragging)
        window.on_mouse_event<MouseUpEvent>([id](const MouseUpEvent&, DispatchPhase phase, Window& w, App& a) {
            ResizeState& st = panel_state(a, id).resize;
            if (!st.dragging || phase != DispatchPhase::Capture) return;
            st.dragging = false;
            const auto* c = lorv_app::window::view::config_of(a);
            // A press without a move has no new width, so the configuration is not rewritten.
            if (st.width && c && c->right_panel_width != *st.width)
                lorv_app::window::view::write_config(a, [v = *st.width](auto& cfg) { cfg.right_panel_width = v; });
            w.refresh();
        });
    return AnyElement(std::move(handle));
}

}  // namespace lorv_app::right_panel
