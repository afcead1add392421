#pragma once
// The scroll state of a virtual list: how many items, the heights measured
// so far (an estimate for the rest), and the scroll position kept as an
// item and an offset into it, so that measuring other items or splicing
// items in elsewhere leaves in view what was in view. Shared by the list's
// owner and its element, like a scroll handle.
//
// Heights live in a Fenwick tree: finding the item at a scroll offset and
// changing one height cost O(log n) whatever the number of items.

#include "lorv_ui/geometry.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace lorv::kit {

struct ListRange {
    std::size_t start = 0;
    std::size_t end = 0;
};

class ListState {
public:
    // `estimate`: the height assumed for items not measured yet.
    explicit ListState(std::size_t count = 0, float estimate = 24);

    std::size_t count() const { return s_->heights.size(); }
    // Forgets every height and the position.
    void reset(std::size_t count);
    // Replaces the items in `old` by `new_count` new ones: the heights of
    // the items outside it are kept, and so is the position when the item
    // at the top is outside it.
    void splice(ListRange old, std::size_t new_count);

    // The item at the top of the viewport and how far it is scrolled past.
    std::size_t top_item() const { return s_->top; }
    float top_offset() const { return s_->top_offset; }
    // Pixels from the list's top to the viewport's top.
    float scroll_offset() const;
    float total_height() const;
    void scroll_to_offset(float px);
    void scroll_by(float px) { scroll_to_offset(scroll_offset() + px); }
    // Moves, if needed, so that the item is fully in view; before the list
    // has a viewport, once it gets one.
    void scroll_to_item(std::size_t index);

    // The height of items not measured yet; changing it keeps the item at
    // the top.
    void set_estimate(float h);
    float height(std::size_t index) const;
    bool measured(std::size_t index) const;
    void set_height(std::size_t index, float h);
    // Top of the item from the list's top.
    float item_top(std::size_t index) const;
    // The item at `px` from the list's top (the last one past the end).
    std::size_t item_at(float px) const;

    // Set by the element each frame: the viewport, and the items it laid out.
    ui::Bounds viewport() const { return s_->viewport; }
    void set_viewport(ui::Bounds b);
    std::size_t laid_out() const { return s_->laid_out; }
    void set_laid_out(std::size_t n) { s_->laid_out = n; }

    bool operator==(const ListState& o) const { return s_ == o.s_; }

private:
    struct Shared {
        float estimate = 24;
        std::vector<float> heights;  // NaN: not measured
        std::vector<float> tree;     // Fenwick tree over the effective heights
        std::size_t top = 0;
        float top_offset = 0;
        ui::Bounds viewport;
        std::size_t laid_out = 0;
        std::optional<std::size_t> reveal;  // asked for before there was a viewport
    };
    void rebuild();
    void add(std::size_t index, float delta);
    float prefix(std::size_t n) const;  // sum of the first n heights
    void clamp();

    std::shared_ptr<Shared> s_;
};

}  // namespace lorv::kit
