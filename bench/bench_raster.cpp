// Painting a key's echo on an 80x24 terminal: the few pixels of the typed
// cell and the cursor's, as a window's strip is painted before it is put into
// the window. Side by side in one run: the canvas writing them straight into
// the strip's pixels, and a painter begun on the strip for every frame.

#include "lorv_qt/canvas.hpp"
#include "lorv_qt/raster_painter.hpp"
#include "lorv_text/atlas.hpp"
#include "lorv_ui/scene_damage.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace lorv;

// One texture of glyph-like coverage, 90 tiles of 8x14.
class Atlas : public text::AtlasView {
public:
    Atlas() {
        texture_.width = 720;
        texture_.height = 14;
        texture_.pixels.resize(std::size_t(texture_.width) * texture_.height);
        for (std::size_t i = 0; i < texture_.pixels.size(); ++i) texture_.pixels[i] = std::uint8_t((i * 37) % 256);
    }
    const text::AtlasTexture* texture(std::uint32_t id) const override { return id == 0 ? &texture_ : nullptr; }
    std::size_t texture_count() const override { return 1; }
    std::size_t memory_bytes() const override { return texture_.pixels.size(); }
    std::size_t glyph_count() const override { return 90; }

private:
    text::AtlasTexture texture_;
};

// The window's background with rounded corners, the pane's, 24 lines of
// text each clipped to its cells (cells 9.63 px wide, as DejaVu Sans Mono's
// at 16 px), the last `typed` glyphs long, and the block cursor after it.
ui::Scene terminal_scene(const Atlas& atlas, int typed) {
    constexpr float cell = 9.63281f, line = 19, left = 6, top = 46;
    ui::Scene s;
    s.viewport = {804, 510};
    s.scale_factor = 1;
    s.atlas = &atlas;
    ui::Quad window;
    window.bounds = {{0, 0}, {804, 510}};
    window.background = ui::rgb(0xffffff);
    window.corner_radii = ui::CornerRadii::all(10);
    s.push(window);
    ui::Quad pane;
    pane.bounds = {{left, top}, {80 * cell, 24 * line}};
    pane.background = ui::rgb(0xfcfcfc);
    s.push(pane);
    for (int row = 0; row < 24; ++row) {
        const int length = row == 23 ? typed : 80;
        s.push(ui::ClipPush{{{left, top + line * float(row)}, {cell * float(length), line}}, {}});
        ui::GlyphRun g;
        g.origin = {left, top + line * float(row) + 15};
        g.color = ui::rgb(0x202020);
        for (int col = 0; col < length; ++col) {
            text::GlyphQuad q;
            q.x = int(left + cell * float(col));
            q.y = int(top + line * float(row)) + 3;
            q.tile.x = 8 * ((row + col) % 90);
            q.tile.width = 8;
            q.tile.height = 14;
            g.glyphs.push_back(q);
        }
        s.push(std::move(g));
        s.push(ui::ClipPop{});
    }
    ui::Quad cursor;
    cursor.bounds = {{left + cell * float(typed), top + line * 23}, {cell, line}};
    cursor.background = ui::rgb(0xc07840);
    s.push(cursor);
    return s;
}

struct Echo {
    Atlas atlas;
    ui::Scene scene = terminal_scene(atlas, 41);
    std::vector<ui::SceneDamage::Mark> marks;
    QRect area;
    std::vector<unsigned char> pixels;

    Echo() {
        ui::SceneDamage damage;
        damage.update(terminal_scene(atlas, 40));
        const auto d = damage.update(scene);
        marks = damage.marks();
        area = QRectF(d.area.origin.x, d.area.origin.y, d.area.size.width, d.area.size.height).toAlignedRect();
        pixels.resize(std::size_t(area.width()) * area.height() * 4);
    }
    QImage strip() { return QImage(pixels.data(), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32); }
};

void BM_PaintAnEchoOnTheCanvas(benchmark::State& state) {
    Echo echo;
    qt::RasterCache cache;
    for (auto _ : state) {
        QImage image = echo.strip();
        qt::Canvas canvas(image, echo.area.topLeft(), 1);
        qt::paint_scene_area(echo.scene, echo.marks, echo.area, canvas, cache, nullptr);
        benchmark::DoNotOptimize(echo.pixels.data());
    }
    state.counters["pixels"] = double(echo.area.width() * echo.area.height());
}
BENCHMARK(BM_PaintAnEchoOnTheCanvas)->Unit(benchmark::kMicrosecond);

void BM_PaintAnEchoWithAPainter(benchmark::State& state) {
    Echo echo;
    qt::RasterCache cache;
    for (auto _ : state) {
        QImage image = echo.strip();
        QPainter painter(&image);
        painter.translate(-echo.area.topLeft());
        qt::Canvas canvas(painter, 1);
        qt::paint_scene_area(echo.scene, echo.marks, echo.area, canvas, cache, nullptr);
        benchmark::DoNotOptimize(echo.pixels.data());
    }
    state.counters["pixels"] = double(echo.area.width() * echo.area.height());
}
BENCHMARK(BM_PaintAnEchoWithAPainter)->Unit(benchmark::kMicrosecond);

}  // namespace
