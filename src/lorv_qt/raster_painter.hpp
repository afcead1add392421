#pragma once
// The raster backend: replays a scene onto a canvas (a window's backing
// store, a strip of an X11 window, or an image in tests and screenshots),
// writing solid rectangles and coverage glyphs straight into its pixels
// where it can and painting the rest with QPainter.
//
// The painter's coordinates are the scene's logical pixels; the device's
// pixel ratio is the scene's scale factor, so QPainter maps logical to
// device pixels. Glyph tiles come already placed in device pixels and are
// drawn in that space, one texel to one pixel.

#include "lorv_qt/canvas.hpp"
#include "lorv_qt/raster_cache.hpp"
#include "lorv_ui/platform.hpp"
#include "lorv_ui/scene.hpp"
#include "lorv_ui/scene_damage.hpp"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <vector>

namespace lorv::qt {

class RasterPainter : public ui::Painter {
public:
    // `atlas` is where the scene's glyph runs point (may be null when the
    // scene has no text); `assets` supplies the SVG icons.
    RasterPainter(Canvas& canvas, RasterCache& cache, const text::AtlasView* atlas, const ui::AssetSource* assets);
    // Pops clips a broken scene left pushed.
    ~RasterPainter() override;

    void quad(const ui::Quad& q) override;
    void shadow(const ui::Shadow& s) override;
    void glyph_run(const ui::GlyphRun& g) override;
    void underline(const ui::Underline& u) override;
    void image(const ui::Image& i) override;
    void icon(const ui::Icon& i) override;
    void path(const ui::Path& p) override;
    void push_clip(const ui::ClipPush& c) override;
    void pop_clip() override;

private:
    QImage make_shadow(const ui::Shadow& s, float margin, QSize device_size) const;
    QPainter& p() { return canvas_.painter(); }

    Canvas& canvas_;
    RasterCache& cache_;
    float scale_;
    const text::AtlasView* atlas_;
    const ui::AssetSource* assets_;
    // Clips pushed by this painter's scene, to pop what a broken one left.
    std::size_t base_clips_ = 0;
};

// Clears the canvas to transparent and paints the scene on it.
void paint_scene(const ui::Scene& scene, Canvas& canvas, RasterCache& cache, const ui::AssetSource* assets);
// Repaints only `area` (logical pixels) of what the canvas holds: it is
// clipped to it and only the primitives whose marks (the scene's own, from
// `SceneDamage::marks_of`) reach into it are drawn.
void paint_scene_area(const ui::Scene& scene, const std::vector<ui::SceneDamage::Mark>& marks, QRect area,
                      Canvas& canvas, RasterCache& cache, const ui::AssetSource* assets);

// The scene rendered into a new premultiplied ARGB image of the viewport's
// size in device pixels (its pixel ratio set to the scale factor).
QImage render_scene(const ui::Scene& scene, RasterCache& cache, const ui::AssetSource* assets = nullptr);

}  // namespace lorv::qt
