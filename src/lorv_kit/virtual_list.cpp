/*
 * Lays out and paints only the items around the scroll position held by the `ListState`.
 * `prepaint` has to run before `paint`: it places the items, keeps them in `items_` and takes the
 * hitbox that the wheel handler tests. Measured heights go back into the state. The wheel changes
 * the offset there and asks for a refresh, so that the items are placed again from the new top.
 */
#include "lorv_kit/virtual_list.hpp"

namespace lorv::kit {

ui::LayoutId VirtualList::request_layout(ui::Window& window, ui::App&) {
    // A leaf without children: the list's size comes from its own style, as the items are not laid
    // out until its bounds are known.
    return window.layout_engine().add_node(style_.layout, {});
}

void VirtualList::prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) {
    state_.set_viewport(bounds);
    // Uniform heights are the estimate of every item: nothing to measure.
    if (uniform_) state_.set_estimate(*uniform_);
    hitbox_ = window.insert_hitbox(bounds, false);
    items_.clear();
    ui::LayoutEngine& engine = window.layout_engine();
    // Lays one item out at the list's width; returns its measured height.
    ui::LayoutStyle column;
    column.display = ui::Display::Flex;
    column.direction = ui::FlexDirection::Column;
    column.size.x = ui::px(bounds.size.width);
    auto lay_out = [&](std::size_t i) {
        auto box = ui::div().w_full().flex_col();
        if (uniform_) box.h(ui::px(*uniform_)).overflow_hidden();
        ui::AnyElement e(std::move(box.child(render_(i, window, app))));
        ui::LayoutId id = e.request_layout(window, app);
        // In a column the item keeps its own height.
        ui::LayoutId root = engine.add_node(column, std::span<const ui::LayoutId>(&id, 1));
        engine.compute(root, {bounds.size.width, bounds.size.height});
        float h = engine.bounds(id).size.height;
        if (!uniform_) state_.set_height(i, h);
        return std::pair{std::move(e), h};
    };
    const std::size_t n = state_.count();
    std::size_t first = state_.top_item();
    float y = -state_.top_offset();
    // Items above the top, for the overdraw.
    std::vector<std::pair<std::size_t, float>> above;
    // Walks upwards from the top item. `-y` is how far the laid out part reaches above the
    // viewport, and the hidden part of the top item counts towards the overdraw: with an offset of
    // 10, an overdraw of 40 and items 30 high, one item is added and `-y` is 40.
    for (std::size_t i = first; i > 0 && -y < overdraw_;) {
        --i;
        auto [e, h] = lay_out(i);
        y -= h;
        e.prepaint_at({bounds.left(), bounds.top() + y}, window, app);
        items_.push_back(std::move(e));
    }
    y = -state_.top_offset();
    for (std::size_t i = first; i < n && y < bounds.size.height + overdraw_; ++i) {
        auto [e, h] = lay_out(i);
        e.prepaint_at({bounds.left(), bounds.top() + y}, window, app);
        items_.push_back(std::move(e));
        y += h;
    }
    state_.set_laid_out(items_.size());
}

void VirtualList::paint(ui::Bounds bounds, ui::Window& window, ui::App& app) {
    window.push_content_mask(bounds);
    for (auto& e : items_) e.paint(window, app);
    window.pop_content_mask();
    ListState state = state_;
    ui::HitboxId hb = hitbox_;
    // What one wheel line is worth when the delta comes in lines: at a rem of 14 px, 17.5 px.
    float line = window.rem_size() * 1.25f;
    window.on_mouse_event<ui::ScrollWheelEvent>([state, hb, line](const ui::ScrollWheelEvent& e, ui::DispatchPhase p, ui::Window& w, ui::App& a) mutable {
        if (p != ui::DispatchPhase::Bubble || !w.is_hovered(hb)) return;
        float before = state.scroll_offset();
        state.scroll_by(-e.delta.pixels(line).y);
        // Only a wheel turn that moved the list is consumed. At either end the offset stays the
        // same and the event goes on, so an area around the list can scroll.
        if (state.scroll_offset() != before) {
            w.refresh();
            a.stop_propagation();
        }
    });
}

}  // namespace lorv::kit
