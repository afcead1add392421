#pragma once
// A scroll handle: shared between a view and its scrolling box. The box
// writes its bounds, its content size and its children's bounds while the
// frame is drawn; the view reads them and moves the offset.
//
// The offset is the content's displacement: (0, 0) at the top, negative
// when scrolled down or right, never beyond the content.

#include "lorv_ui/geometry.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace lorv::ui {

class ScrollHandle {
public:
    ScrollHandle() : state_(std::make_shared<State>()) {}

    Point offset() const { return state_->offset; }
    // Clamped to the content when the box is next drawn.
    void set_offset(Point p) { state_->offset = p; }
    Bounds bounds() const { return state_->bounds; }
    Size content_size() const { return state_->content; }
    // How far the content can move: the most negative offset, as positive numbers.
    Size max_offset() const {
        return {std::max(state_->content.width - state_->bounds.size.width, 0.f),
                std::max(state_->content.height - state_->bounds.size.height, 0.f)};
    }
    // Bounds of the box's children as of the last frame, window coordinates.
    const std::vector<Bounds>& child_bounds() const { return state_->children; }
    // Moves, on the next frame, so that child `index` is fully visible.
    void scroll_to_item(std::size_t index) { state_->scroll_to = index; }
    bool operator==(const ScrollHandle& o) const { return state_ == o.state_; }

    struct State {
        Point offset;
        Bounds bounds;
        Size content;
        std::vector<Bounds> children;
        std::optional<std::size_t> scroll_to;
    };
    State& state() const { return *state_; }

private:
    std::shared_ptr<State> state_;
};

}  // namespace lorv::ui
