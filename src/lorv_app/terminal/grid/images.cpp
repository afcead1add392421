/*
 * Carries inline images through one paint in two steps. collect_images takes the retired images
 * and copies the placements under a single lock; paint_images later turns each copy into screen
 * cells, checks it against the store again, draws it and releases the retired ones. The ImageFrame
 * between them is emptied at the end, so each collected frame serves one paint.
 */
#include "lorv_app/terminal/grid/images.hpp"

#include <algorithm>
#include <cmath>

#include "lorv_app/terminal/images/image_anchor.hpp"

namespace lorv_app::terminal::grid {

namespace {

// The cell is rounded to whole device pixels, at least one: 8.4 at scale 2 is 16.8, so 17.
std::uint32_t cells_for(std::uint32_t pixels, float cell, float scale) {
    return lorv_app::terminal::images::cells_for_pixels(pixels, std::uint32_t(std::max(std::round(cell * scale), 1.f)));
}

}  // namespace

ImageCells image_cells(const lorv_app::terminal::images::PlacedImage& p, float cell_width, float line_height, float scale) {
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    return {p.columns != 0 ? p.columns : cells_for(p.width, cell_width, scale),
            p.rows != 0 ? p.rows : cells_for(p.height, line_height, scale)};
}

std::int64_t image_row(const lorv_app::terminal::images::PlacedImage& p, const GridSnapshot& snap) {
    return p.anchor_line - std::int64_t(snap.lines_pushed) + snap.display_offset;
}

ImageFrame collect_images(std::shared_ptr<lorv_app::terminal::images::ImageStore> store) {
    ImageFrame frame;
    // The frame then has no placements, so paint_images never reaches its null store.
    if (!store) return frame;
    store->with([&](lorv_app::terminal::images::StoreInner& s) {
        frame.releases = std::move(s.retired);
        s.retired.clear();
        frame.placements = s.placements;
    });
    frame.store = std::move(store);
    return frame;
}

void paint_images(lorv::ui::Window& window, ImageFrame& frame, const GridGeometry& g, const GridSnapshot& snap,
                  float dim, RgbF dim_target) {
    const float scale = window.scale_factor();
    for (const auto& p : frame.placements) {
        const ImageCells cells = image_cells(p, g.cell_width, g.line_height, scale);
        const std::int64_t row = image_row(p, snap);
        // Three rows starting at row -3 end just above the screen and are skipped; starting at -2,
        // the last one shows.
        if (row + std::int64_t(cells.rows) < 1 || row >= std::int64_t(g.rows)) continue;
        // The worker may have replaced the picture since the copy was taken.
        const bool still_placed = frame.store->with([&](lorv_app::terminal::images::StoreInner& s) {
            auto it = std::find_if(s.placements.begin(), s.placements.end(),
                                   [&](const lorv_app::terminal::images::PlacedImage& q) { return q.image == p.image; });
            if (it == s.placements.end()) return false;
            // Set on the store's own entry, under its lock, just before the picture is drawn.
            it->painted->store(true, std::memory_order_release);
            return true;
        });
        if (!still_placed) continue;
        const lorv::ui::Bounds at{{g.origin_x + g.cell_width * float(p.anchor_column),
                                   g.origin_y + g.line_height * float(row)},
                                  {g.cell_width * float(cells.columns), g.line_height * float(cells.rows)}};
        lorv::ui::Image image;
        image.bounds = at;
        image.source = p.image;
        window.paint_image(std::move(image));
        // A dim of 0.75 lays a veil of alpha 0.25 over the picture.
        if (dim < 1) {
            lorv::ui::Quad veil;
            veil.bounds = at;
            veil.background = lorv::ui::Fill(blend_toward(Hsla{0, 0, 0, 1}, dim_target, 0).with_alpha(1 - dim));
            window.paint_quad(veil);
        }
    }
    for (const auto& image : frame.releases)
        if (image) window.release_image(image->id);
    frame.releases.clear();
    frame.placements.clear();
}

}  // namespace lorv_app::terminal::grid
