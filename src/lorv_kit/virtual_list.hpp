#pragma once
// Lists that lay out only the items in view: a variable-height list whose
// items are measured as they show (overdraw above and below), and a
// uniform list whose items all have one height. Both scroll with the
// wheel and through their `ListState`.
//
//   VirtualList(state, [](std::size_t i, Window&, App&) { return row(i); }).size_full()

#include "lorv_kit/list_state.hpp"
#include "lorv_ui/lorv_ui.hpp"

#include <functional>

namespace lorv::kit {

using ItemRenderer = std::function<ui::AnyElement(std::size_t, ui::Window&, ui::App&)>;

class VirtualList : public ui::Element, public ui::Styled<VirtualList> {
public:
    VirtualList(ListState state, ItemRenderer render) : state_(std::move(state)), render_(std::move(render)) {}
    ui::Style& style_ref() { return style_; }
    // Pixels laid out beyond the viewport on each side.
    VirtualList&& overdraw(float px) {
        overdraw_ = px;
        return std::move(*this);
    }
    // Every item this high: nothing is measured.
    VirtualList&& uniform(float item_height) {
        uniform_ = item_height;
        return std::move(*this);
    }

    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
    void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

private:
    ui::Style style_;
    ListState state_;
    ItemRenderer render_;
    float overdraw_ = 40;
    std::optional<float> uniform_;
    std::vector<ui::AnyElement> items_;
    ui::HitboxId hitbox_ = 0;
};

inline VirtualList uniform_list(ListState state, float item_height, ItemRenderer render) {
    return std::move(VirtualList(std::move(state), std::move(render)).uniform(item_height));
}

}  // namespace lorv::kit
