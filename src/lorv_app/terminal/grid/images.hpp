#pragma once
// Inline images in the grid. The pane's decode worker publishes placements
// into the pane's image store; a paint copies them (holding the store's
// lock only for the copy), draws each one whose cells are on screen, and
// then tells the window to let go of the pixels of images that were
// replaced or cleared since the last paint. A placement's line is counted
// on the grid's running total of lines pushed into the scrollback, so the
// picture moves with its text when the view scrolls back and when a full
// scrollback keeps turning.

#include <memory>
#include <vector>

#include "lorv_app/terminal/images/image_store.hpp"
#include "lorv_app/terminal/grid/colours.hpp"
#include "lorv_app/terminal/grid/render_cell.hpp"
#include "lorv_ui/window.hpp"

namespace lorv_app::terminal::grid {

// What the image steps carry from before the cells are painted to after.
struct ImageFrame {
    std::shared_ptr<lorv_app::terminal::images::ImageStore> store;
    std::vector<lorv_app::terminal::images::PlacedImage> placements;
    std::vector<std::shared_ptr<const lorv_app::terminal::images::RenderImage>> releases;
};

// The cell area a placement covers: what the program asked for, else its
// pixel size over the cell size in device pixels (at least one cell).
struct ImageCells {
    std::uint32_t columns = 1;
    std::uint32_t rows = 1;
    bool operator==(const ImageCells&) const = default;
};
ImageCells image_cells(const lorv_app::terminal::images::PlacedImage& p, float cell_width, float line_height, float scale);

// The screen row of a placement's top edge (negative above the screen).
std::int64_t image_row(const lorv_app::terminal::images::PlacedImage& p, const GridSnapshot& snap);

// Takes the images to release and copies the placements to draw.
ImageFrame collect_images(std::shared_ptr<lorv_app::terminal::images::ImageStore> store);

// Draws the placements that show on screen, each under a veil of the dim
// target when the pane is faded, then releases the retired images.
void paint_images(lorv::ui::Window& window, ImageFrame& frame, const GridGeometry& g, const GridSnapshot& snap,
                  float dim, RgbF dim_target);

}  // namespace lorv_app::terminal::grid
