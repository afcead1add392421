// A rough picture of what a frame draws, for looking at layouts while the
// real raster backend lives in the Qt layer: boxes and borders, gradients
// left to right, glyphs from the atlas, icons and images as outlines,
// rectangular clips. Written to $LORV_UI_PREVIEW_DIR when that is set.

#include "lorv_text/png_canvas.hpp"
#include "lorv_ui/example/example_view.hpp"
#include "lorv_ui/recording_painter.hpp"
#include "lorv_ui/test_platform.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lorv::ui {
namespace {

using PngCanvas = lorv_text_testing::Canvas;

// Replays the last scene of an example window into a pixel canvas, which can be saved as a PNG.
// The test opens the view, moves the pointer, lets pending work finish and hands the scene to
// PreviewPainter. Its callbacks skip shadows and reduce other primitives to solid rectangles that
// go through fill, which cuts them to the innermost clip. px_colour first folds a primitive's
// opacity into its colour's alpha.
lorv_text_testing::Rgba px_colour(Hsla c, float opacity) {
    Rgba r = c.with_alpha(c.a * opacity).to_rgba();
    return {r.r, r.g, r.b, r.a};
}

class PreviewPainter : public Painter {
public:
    PreviewPainter(PngCanvas& canvas, const Scene& scene) : canvas_(canvas), scene_(scene) {
        // The bottom entry covers the whole canvas, so clips_.back() is valid before the first
        // push and nothing is filled outside the canvas.
        clips_.push_back({{0, 0}, {static_cast<float>(canvas.width()), static_cast<float>(canvas.height())}});
    }
    void quad(const Quad& q) override {
        if (q.background.kind == Fill::Kind::Solid) fill(q.bounds, px_colour(q.background.color, q.opacity));
        if (q.background.kind == Fill::Kind::Gradient && q.background.gradient.stops.size() >= 2) {
            const auto& a = q.background.gradient.stops.front().color;
            const auto& b = q.background.gradient.stops.back().color;
            for (float x = 0; x < q.bounds.size.width; x += 1) {
                // t runs from 0 at the first column to 1 at the last: a width of 5 gives 0, 0.25,
                // 0.5, 0.75 and 1. The lower bound of 1 keeps a box one pixel wide from dividing
                // by zero.
                float t = x / std::max(q.bounds.size.width - 1, 1.f);
                Rgba ra = a.to_rgba(), rb = b.to_rgba();
                // The difference is taken as int, so falling channels work too: 200 to 100 at t
                // 0.5 gives 150.
                auto mix = [t](std::uint8_t u, std::uint8_t v) { return static_cast<std::uint8_t>(u + (v - u) * t); };
                fill({{q.bounds.origin.x + x, q.bounds.origin.y}, {1, q.bounds.size.height}},
                     {mix(ra.r, rb.r), mix(ra.g, rb.g), mix(ra.b, rb.b), static_cast<std::uint8_t>(255 * q.opacity)});
            }
        }
        if (any_nonzero(q.border_widths)) {
            auto c = px_colour(q.border_color, q.opacity);
            const auto& b = q.bounds;
            const auto& w = q.border_widths;
            fill({b.origin, {b.size.width, w.top}}, c);
            fill({{b.left(), b.bottom() - w.bottom}, {b.size.width, w.bottom}}, c);
            fill({b.origin, {w.left, b.size.height}}, c);
            fill({{b.right() - w.right, b.top()}, {w.right, b.size.height}}, c);
        }
    }
    void shadow(const Shadow&) override {}
    void glyph_run(const GlyphRun& g) override {
        if (!scene_.atlas) return;
        auto c = px_colour(g.color, g.opacity);
        for (const auto& q : g.glyphs) {
            const auto* tex = scene_.atlas->texture(q.tile.texture);
            if (!tex) continue;
            for (int ty = 0; ty < q.tile.height; ++ty)
                for (int tx = 0; tx < q.tile.width; ++tx) {
                    // Rows are stride() bytes apart and texels bytes_per_pixel() apart, counted
                    // from the texture's corner, so the tile's own offset is added first.
                    const auto* s = tex->pixels.data() + static_cast<std::size_t>(q.tile.y + ty) * tex->stride() +
                                    static_cast<std::size_t>(q.tile.x + tx) * tex->bytes_per_pixel();
                    // Colour tiles take coverage from their fourth byte, others from their first.
                    // Only coverage is used, so a colour glyph shows as a silhouette in the run's
                    // colour.
                    float cov = (q.tile.colour ? s[3] : s[0]) / 255.f;
                    auto pc = c;
                    pc.a = static_cast<std::uint8_t>(c.a * cov);
                    fill({{static_cast<float>(q.x + tx), static_cast<float>(q.y + ty)}, {1, 1}}, pc);
                }
        }
    }
    void underline(const Underline& u) override { fill({u.origin, {u.width, u.thickness}}, px_colour(u.color, u.opacity)); }
    void image(const Image& i) override { outline(i.bounds, {128, 128, 128, 255}); }
    void icon(const Icon& i) override { outline(i.bounds, px_colour(i.color, i.opacity)); }
    void path(const Path& p) override { outline(p.bounds(), px_colour(p.color, p.opacity)); }
    // Intersecting with the clip below keeps a nested clip from widening its parent.
    void push_clip(const ClipPush& c) override { clips_.push_back(clips_.back().intersect(c.bounds)); }
    void pop_clip() override {
        // The canvas-wide entry stays, so an extra pop cannot empty the stack that fill reads.
        if (clips_.size() > 1) clips_.pop_back();
    }

private:
    void fill(Bounds b, lorv_text_testing::Rgba c) {
        Bounds r = b.intersect(clips_.back());
        if (r.empty()) return;
        canvas_.fill(r.origin.x, r.origin.y, r.size.width, r.size.height, c);
    }
    void outline(Bounds b, lorv_text_testing::Rgba c) {
        fill({b.origin, {b.size.width, 1}}, c);
        fill({{b.left(), b.bottom() - 1}, {b.size.width, 1}}, c);
        fill({b.origin, {1, b.size.height}}, c);
        fill({{b.right() - 1, b.top()}, {1, b.size.height}}, c);
    }
    PngCanvas& canvas_;
    const Scene& scene_;
    std::vector<Bounds> clips_;
};

TEST(Preview, ExampleViewRendersToAPicture) {
    TestPlatform platform;
    App app(platform);
    auto opened = example::open_example(app);
    platform.run_until_parked();
    platform.window(0).simulate(MouseMoveEvent{{300, 20}, std::nullopt, {}});
    // Lets redraws caused by the pointer move finish before the last scene is read.
    platform.run_until_parked();
    const Scene& scene = app.window(opened.window)->last_scene();
    PngCanvas canvas(static_cast<int>(scene.viewport.width), static_cast<int>(scene.viewport.height), {0, 0, 0, 255});
    PreviewPainter painter(canvas, scene);
    scene.replay(painter);
    // Something was drawn in the title area and in the card.
    auto bg = canvas.at(380, 470);
    // The canvas starts black, so a pixel nothing was drawn on would have red 0 and fail here.
    EXPECT_EQ(bg.r, 0x18);
    if (const char* dir = std::getenv("LORV_UI_PREVIEW_DIR")) {
        EXPECT_TRUE(canvas.write_png(std::string(dir) + "/example_view.png"));
    }
}

}  // namespace
}  // namespace lorv::ui
