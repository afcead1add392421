/*
 * Draws a tab's panes with the document column docked to their right, and carries out pane drops.
 * Each render during a pane drag finds the zone under the pointer from bounds measured at an
 * earlier paint, stores it in the shared drag state and draws the landing rectangle. `drop` then
 * consumes that state, edits the tree and focuses the moved pane. The column's ratio, resizing
 * flag and bounds sit behind shared pointers, so the handle's mouse listeners can change them
 * between frames and ask for a redraw.
 */
#include "lorv_app/pane_tree/pane_area.hpp"

#include "lorv_kit/theme.hpp"

namespace lorv_app::pane_tree {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;

// Taken out of the docked column's own width: a column of 406 px leaves 400 px for the document.
constexpr float kHandleWidth = 6;

Quad quad_of(const Bounds& b) { return {b.origin.x, b.origin.y, b.size.width, b.size.height}; }

// Replaces the alpha outright instead of scaling it, so 0.18 gives an 18 percent fill even from a
// translucent theme colour.
Hsla alpha(Hsla c, float a) {
    c.a = a;
    return c;
}

// The docked column's resize handle: pressing starts a drag that follows
// the pointer anywhere in the window; a double click steps the presets.
AnyElement dock_handle(const DocumentDock& dock, Hsla line, Hsla active) {
    // The listeners below outlive this call, so they capture copies of the shared pointers and of
    // the callback, not the `dock` reference.
    auto ratio = dock.ratio;
    auto resizing = dock.resizing;
    auto available = dock.available;
    auto bounds = dock.bounds;
    auto committed = dock.on_ratio_committed;
    return AnyElement(
        div()
            .id("document-resize-handle")
            .w(px(kHandleWidth))
            .h_full()
            .flex_shrink(0)
            .flex()
            .justify_center()
            .cursor(CursorStyle::ResizeColumn)
            .group("document-resize-handle")
            // The line lights up while the handle is hovered or dragged.
            .child(AnyElement(div().w(px(1)).h_full().bg(*resizing ? active : line).group_hover("document-resize-handle", [active](Style& s) { s.background = active; })))
            .on_mouse_down(MouseButton::Left,
                           [ratio, resizing, committed](const MouseDownEvent& e, Window& w, App& a) {
                               // The first press of a double click has already started a drag, and
                               // its release has committed the ratio as it stood. The second press
                               // clears `resizing`, so the release after it finds no drag and does
                               // not commit again over the preset. A third quick click also counts
                               // as two or more and steps once more.
                               if (e.click_count >= 2) {
                                   *resizing = false;
                                   *ratio = next_preset(*ratio);
                                   if (committed) committed(*ratio, true, a);
                               } else {
                                   *resizing = true;
                               }
                               w.refresh();
                           })
            .on_paint_bounds([ratio, resizing, available, bounds, committed](Bounds, Window& w, App&) {
                w.on_mouse_event<MouseMoveEvent>([ratio, resizing, available, bounds](const MouseMoveEvent& e,
                                                                                      DispatchPhase p, Window& ww, App&) {
                    if (p != DispatchPhase::Capture || !*resizing || !*bounds) return;
                    // The column ends at the row's right edge, so the pointer is measured back
                    // from there: a row at x 100 and 1200 wide ends at 1300, and a pointer at 900
                    // is 400 px from it.
                    const float right = (*bounds)->origin.x + (*bounds)->size.width;
                    if (auto r = drag_ratio(*available, right, e.position.x)) {
                        *ratio = *r;
                        ww.refresh();
                    }
                });
                w.on_mouse_event<MouseUpEvent>([ratio, resizing, committed](const MouseUpEvent&, DispatchPhase p,
                                                                            Window& ww, App& a) {
                    // Releases that have nothing to do with the handle arrive here too; without
                    // the `resizing` test each of them would commit the ratio.
                    if (p != DispatchPhase::Capture || !*resizing) return;
                    *resizing = false;
                    if (committed) committed(*ratio, false, a);
                    ww.refresh();
                });
            }));
}

}  // namespace

// The ratio is read through its pointer at the time of the call, so a value dragged since the last
// frame is picked up. A tab counts as showing a document exactly when `content` is set.
DockInputs DocumentDock::inputs(float window_width) const {
    DockInputs in;
    in.fill = fill;
    in.shows_document = static_cast<bool>(content);
    in.window_width = window_width;
    in.sidebar_width = sidebar_width;
    in.right_panel_width = right_panel_width;
    in.ratio = *ratio;
    return in;
}

std::optional<std::pair<IndexZone, Quad>> preview_drop(const Pane& tree, EntityId dragged, const Quad& area,
                                                       Point pointer) {
    // The zone names a leaf by its index, so `leaf_bounds` and `leaves()` have to list the leaves
    // in the same order, or the landing would belong to another pane.
    auto zone = zone_at(area, leaf_bounds(tree, area), pointer.x, pointer.y);
    if (!zone) return std::nullopt;
    auto mapped = map_zone(*zone, tree.leaves());
    if (!mapped) return std::nullopt;
    auto landing = drop_landing(tree, dragged, *mapped, area);
    if (!landing) return std::nullopt;
    return std::pair{*zone, *landing};
}

bool PaneArea::drop(Window& window, App& app) {
    // Pane, zone and landing are all cleared before any check, so a refused drop leaves nothing
    // behind for a later one to pick up.
    auto pane = std::exchange(chrome.drag_state->pane, std::nullopt);
    auto zone = std::exchange(chrome.drag_state->zone, std::nullopt);
    landing.reset();
    if (!pane || !zone) return false;
    auto mapped = map_zone(*zone, tree.leaves());
    if (!mapped || !apply_drop(tree, *pane, *mapped)) return false;
    // The leaves are fetched again because the drop has just rearranged the tree; the moved pane
    // is found by its id. A slot with no focus handle is passed over.
    for (const auto& slot : tree.leaves())
        if (slot.id() == *pane)
            if (auto f = slot.focus(app)) f->focus(window);
    if (chrome.on_layout_changed) chrome.on_layout_changed(app);
    return true;
}

AnyElement PaneArea::render(Window& window, Context<PaneArea>& cx) {
    App& app = cx.app();
    const auto& theme = lorv::kit::Theme::of(app);
    const std::size_t leaves = tree.leaves().size();
    chrome.show_grips = leaves >= 2;
    // `dim_inactive` holds the setting itself, so it is overridden just while the panes are
    // rendered and put back further down. Without that, one render with a single leaf would turn
    // dimming off for good. A return added in between must restore it too.
    const bool dim_setting = chrome.dim_inactive;
    chrome.dim_inactive = dim_setting && leaves >= 2;

    // Where a pane dragged over the area would land.
    landing.reset();
    const ActiveDrag* active = app.active_drag();
    const DragPane* dragged = active ? active->get<DragPane>() : nullptr;
    chrome.dragged_pane = dragged ? std::optional<EntityId>(dragged->pane) : std::nullopt;
    // The bounds come from an earlier paint, so before the area has been painted once there is no
    // preview and no zone.
    if (dragged && *pane_bounds) {
        chrome.drag_state->pane = dragged->pane;
        auto found = preview_drop(tree, dragged->pane, quad_of(**pane_bounds), window.mouse_position());
        // Written even when nothing was found, so that moving off a valid zone forgets it and a
        // release there changes nothing.
        chrome.drag_state->zone = found ? std::optional<IndexZone>(found->first) : std::nullopt;
        if (found) landing = found->second;
    }
    if (!dragged) landing = outside_landing;

    auto panes_bounds = pane_bounds;
    auto weak = cx.weak_entity();
    auto panes = div()
                     .id("pane-area")
                     .flex_grow(1)
                     .flex_shrink(1)
                     .flex_basis(px(0))
                     .min_w(px(0))
                     .h_full()
                     .position_relative()
                     .on_paint_bounds([panes_bounds](Bounds b, Window&, App&) { *panes_bounds = b; })
                     .on_drop<DragPane>([weak](const DragPane&, Window& w, App& a) {
                         weak.update(a, [&](PaneArea& area, Context<PaneArea>& c) {
                             if (area.on_drop_requested) return area.on_drop_requested(w, a);
                             area.drop(w, a);
                             c.notify();
                         });
                     })
                     .child(render_pane(tree, chrome, window, app));
    // The landing is in window pixels, while an absolute child is placed from the area's corner: a
    // landing at x 500 in an area starting at 200 gets a left of 300. Being added after the panes,
    // the rectangle is drawn over them.
    if (landing && *pane_bounds) {
        const Bounds& b = **pane_bounds;
        const Hsla accent = theme.color(Slot::DragBorder);
        panes.child(AnyElement(div()
                                   .position_absolute()
                                   .left(px(landing->x - b.origin.x))
                                   .top(px(landing->y - b.origin.y))
                                   .w(px(landing->w))
                                   .h(px(landing->h))
                                   .bg(alpha(accent, 0.18f))
                                   .border(2)
                                   .border_color(accent)
                                   .rounded(px(4))));
    }
    chrome.dim_inactive = dim_setting;

    // Measures panes and column together, unlike `pane_bounds`; the handle needs the right edge of
    // the whole row.
    auto row = div().size_full().flex().flex_row().on_paint_bounds(
        [bounds = dock.bounds](Bounds b, Window&, App&) { *bounds = b; });
    row.child(AnyElement(std::move(panes)));
    const DockInputs in = dock.inputs(window.viewport_size().width);
    // The room is stored before the handle is built, so a drag works with the figures of the frame
    // on screen. Handle and content together take exactly `*width`.
    if (auto width = document_dock_px(in)) {
        *dock.available = dock_available(in);
        row
            .child(dock_handle(dock, theme.color(Slot::Border), theme.color(Slot::DragBorder)))
            .child(AnyElement(div()
                                  .id("document-column")
                                  .w(px(*width - kHandleWidth))
                                  .flex_shrink(0)
                                  .h_full()
                                  .overflow_hidden()
                                  .child(dock.content(window, app, *width - kHandleWidth))));
    }
    return AnyElement(std::move(row));
}

}  // namespace lorv_app::pane_tree
