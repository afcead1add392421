#pragma once
// A pane's inline images as the grid painter draws them: placements
// anchored at grid cells, and the images whose textures the painter must
// release. Shared by the pane's reader thread, its decode worker and the
// interface thread, under one mutex.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "lorv_ui/scene.hpp"

namespace lorv_app::terminal::images {

// One frame of premultiplied BGRA pixels, as the painter draws it.
using RenderImage = lorv::ui::RenderImage;

struct PlacedImage {
    std::shared_ptr<const RenderImage> image;
    // Set by the painter once it has drawn the image.
    std::shared_ptr<std::atomic<bool>> painted;
    // The anchor's line counts every line the pane ever pushed into its
    // scrollback, so it stays with its text however far the view is
    // scrolled back and after the scrollback is full (see ImageAnchor).
    std::int64_t anchor_line = 0;
    std::uint64_t anchor_column = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The display size the program asked for, in cells (0: natural size).
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::uint32_t image_id = 0;
    std::uint32_t placement_id = 0;
};

struct StoreInner {
    std::vector<PlacedImage> placements;  // oldest first
    std::vector<std::shared_ptr<const RenderImage>> retired;

    // Drops placement `i`; a painted one's image goes to `retired`.
    void remove_at(std::size_t i);
};

class ImageStore {
public:
    static constexpr std::size_t kMaxPlacements = 256;

    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard lock(mu_);
        return std::forward<F>(f)(inner_);
    }
    // Removes every placement, retiring the images already painted.
    void clear();

private:
    std::mutex mu_;
    StoreInner inner_;
};

}  // namespace lorv_app::terminal::images
