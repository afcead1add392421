// Frames that paint regions again on their own: a terminal's output changes
// its cells and nothing else of the window, so the frame that shows it
// replaces the primitives its grid painted last time and keeps the rest of
// the scene, its layout and its listeners as they are.

#include "lorv_ui/app.hpp"
#include "lorv_ui/frame_trace.hpp"
#include "lorv_ui/window.hpp"

#include <algorithm>

namespace lorv::ui {

void Window::paint_region(EntityId entity, RegionPaint paint) {
    if (!paint) return;
    if (!painting_ || in_region_) {
        // Outside painting, or within another region: painted, not kept apart.
        paint(*this, app_);
        return;
    }
    Region r{entity, scene_.size(), 0, masks_.back(), opacities_.back(), std::move(paint)};
    in_region_ = true;
    r.paint(*this, app_);
    in_region_ = false;
    r.end = scene_.size();
    next_regions_.push_back(std::move(r));
}

bool Window::has_region(EntityId entity) const {
    return std::any_of(regions_.begin(), regions_.end(), [&](const Region& r) { return r.entity == entity; });
}

void Window::repaint_region(EntityId entity) {
    if (std::find(regions_due_.begin(), regions_due_.end(), entity) == regions_due_.end())
        regions_due_.push_back(entity);
    // A frame being drawn asks for the next one at its end.
    if (!drawing_) regions_asked_ = true;
}

void Window::draw_asked_regions() {
    if (!regions_asked_ || drawing_) return;
    regions_asked_ = false;
    if (regions_due_.empty()) return;  // a whole frame has shown them
    if (dirty_ || animation_requested_ || !next_frame_callbacks_.empty() || !draw_regions()) platform_->request_frame();
}

bool Window::draw_regions() {
    const auto due = [&](const Region& r) {
        return std::find(regions_due_.begin(), regions_due_.end(), r.entity) != regions_due_.end();
    };
    const float scale = platform_->scale_factor() > 0 ? platform_->scale_factor() : 1;
    if (platform_->content_size() != viewport_ || scale != scale_) return false;
    if (std::none_of(regions_.begin(), regions_.end(), due)) return false;

    start_frame();
    frame_trace::mark("region");
    app_.begin_update();
    app_.set_drawing_window(this);
    next_.clear();
    painting_ = true;
    in_region_ = true;
    bool painted = true;
    // The last region first: replacing one keeps the places of those before
    // it; those after it move by the change in its length.
    for (std::size_t i = regions_.size(); painted && i-- > 0;) {
        Region& r = regions_[i];
        if (!due(r)) continue;
        masks_.assign(1, r.mask);
        opacities_.assign(1, r.opacity);
        offsets_.assign(1, Point{});
        const std::size_t tail = scene_.size();
        painted = r.paint(*this, app_);
        if (!painted) break;
        const std::size_t fresh = scene_.size() - tail;
        scene_.replace_with_tail(r.begin, r.end, tail);
        const std::ptrdiff_t moved = std::ptrdiff_t(fresh) - std::ptrdiff_t(r.end - r.begin);
        // A part kept from a whole frame holds the region's new primitives,
        // or lies after them.
        for (auto& [key, part] : kept_) {
            if (part.scene.begin >= r.end) {
                part.scene.begin = std::size_t(std::ptrdiff_t(part.scene.begin) + moved);
                part.scene.end = std::size_t(std::ptrdiff_t(part.scene.end) + moved);
            } else if (part.scene.begin <= r.begin && part.scene.end >= r.end) {
                part.scene.end = std::size_t(std::ptrdiff_t(part.scene.end) + moved);
            }
        }
        r.end = r.begin + fresh;
        for (std::size_t j = i + 1; j < regions_.size(); ++j) {
            regions_[j].begin = std::size_t(std::ptrdiff_t(regions_[j].begin) + moved);
            regions_[j].end = std::size_t(std::ptrdiff_t(regions_[j].end) + moved);
        }
    }
    in_region_ = false;
    painting_ = false;
    // What the regions read stays among what the shown frame drew.
    rendered_.deps.insert(next_.deps.begin(), next_.deps.end());
    rendered_.dep_lists.insert(rendered_.dep_lists.end(), next_.dep_lists.begin(), next_.dep_lists.end());
    next_.clear();
    app_.set_drawing_window(nullptr);
    regions_due_.clear();
    if (painted) {
        ++frames_drawn_;
        platform_->present(scene_);
        frame_trace::mark("region-presented");
    }
    drawing_ = false;
    app_.end_update();
    if (!painted) return false;  // the scene is half replaced: a whole frame follows
    ask_for_next_frame();
    return true;
}

}  // namespace lorv::ui
