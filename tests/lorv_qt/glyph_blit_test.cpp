// Coverage glyphs composed straight into an image give the pixels the
// painter's own composition gives, inside the clip and nowhere else.

#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/raster_painter.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using testing::pixel;

// One row of coverage from none to full.
testing::FakeAtlas ramp_atlas() {
    testing::FakeAtlas atlas;
    atlas.add(text::AtlasFormat::Coverage8, 6, 1, {0, 1, 64, 128, 200, 255});
    return atlas;
}

ui::GlyphRun ramp_run(ui::Hsla colour, float opacity, int x, int y) {
    ui::GlyphRun g;
    g.color = colour;
    g.opacity = opacity;
    g.text = "x";
    text::GlyphQuad q;
    q.tile.texture = 0;
    q.tile.width = 6;
    q.tile.height = 1;
    q.x = x;
    q.y = y;
    g.glyphs.push_back(q);
    return g;
}

// The scene painted into a premultiplied image, where glyphs are composed
// straight into its pixels, or into a plain ARGB one, where the painter
// composes them, and read back premultiplied.
QImage painted(const ui::Scene& scene, bool through_painter) {
    QImage image(40, 20, through_painter ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        RasterCache cache;
        paint_scene(scene, painter, cache, nullptr);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

ui::Scene scene_of(testing::FakeAtlas& atlas) {
    ui::Scene s;
    s.viewport = {40, 20};
    s.scale_factor = 1;
    s.atlas = &atlas;
    return s;
}

// A pixel as stored (premultiplied), so that nearly transparent pixels
// compare by what they add, not by a colour their alpha makes meaningless.
QRgb stored(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

bool close(QRgb a, QRgb b) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > 2) return false;
    return true;
}

TEST(GlyphBlit, ComposesAsThePainterDoes) {
    struct Case {
        const char* name;
        ui::Hsla colour;
        float opacity;
        std::optional<ui::Hsla> background;
    };
    const Case cases[] = {
        {"opaque on opaque", ui::rgb(0xe0c040), 1, ui::rgb(0x102030)},
        {"half opacity", ui::rgb(0xe0c040), 0.5f, ui::rgb(0x102030)},
        {"translucent colour", ui::rgba(0x40a0ffa0), 1, ui::rgb(0xf0f0f0)},
        {"on transparent", ui::rgb(0x00ff80), 1, std::nullopt},
        {"translucent on transparent", ui::rgba(0xff000080), 0.75f, std::nullopt},
    };
    auto atlas = ramp_atlas();
    for (const auto& c : cases) {
        auto s = scene_of(atlas);
        if (c.background) {
            ui::Quad q;
            q.bounds = {{0, 0}, {40, 20}};
            q.background = *c.background;
            s.push(q);
        }
        s.push(ramp_run(c.colour, c.opacity, 10, 5));
        const QImage direct = painted(s, false), reference = painted(s, true);
        for (int x = 8; x < 18; ++x)
            EXPECT_TRUE(close(stored(direct, x, 5), stored(reference, x, 5)))
                << c.name << " at " << x << ": " << std::hex << stored(direct, x, 5) << " against "
                << stored(reference, x, 5);
    }
}

TEST(GlyphBlit, ClipEdgesInsidePixelsCutWhereThePainterCuts) {
    auto atlas = ramp_atlas();
    for (float edge : {11.2f, 11.5f, 11.7f, 12.49f, 12.51f, 13.0f}) {
        // Both edges of the clip fall inside the tile (x 10..15).
        auto s = scene_of(atlas);
        s.push(ui::ClipPush{{{edge - 1.6f, 0.3f}, {3.1f, 10}}, {}});
        s.push(ramp_run(ui::rgb(0xff0000), 1, 10, 5));
        s.push(ui::ClipPop{});
        const QImage direct = painted(s, false), reference = painted(s, true);
        for (int x = 8; x < 18; ++x)
            EXPECT_TRUE(close(stored(direct, x, 5), stored(reference, x, 5)))
                << "clip edge " << edge << " at " << x << ": " << std::hex << stored(direct, x, 5) << " against "
                << stored(reference, x, 5);
    }
}

TEST(GlyphBlit, StaysInsideTheClipAndTheImage) {
    auto atlas = ramp_atlas();
    ui::Scene s;
    s.viewport = {40, 20};
    s.scale_factor = 1;
    s.atlas = &atlas;
    // The clip ends inside the tile; a second run hangs over the image's edge.
    s.push(ui::ClipPush{{{0, 0}, {13, 20}}, {}});
    s.push(ramp_run(ui::rgb(0xff0000), 1, 10, 5));
    s.push(ui::ClipPop{});
    s.push(ramp_run(ui::rgb(0xff0000), 1, 37, 19));
    s.push(ramp_run(ui::rgb(0xff0000), 1, -3, 0));
    RasterCache cache;
    const QImage img = render_scene(s, cache);
    EXPECT_GT(pixel(img, 12, 5).alpha(), 0);  // coverage 64, inside
    EXPECT_EQ(pixel(img, 13, 5).alpha(), 0);  // coverage 128, outside the clip
    EXPECT_EQ(pixel(img, 15, 5).alpha(), 0);
    EXPECT_EQ(pixel(img, 39, 19).alpha(), 64);  // the last pixel the tile reaches
    EXPECT_EQ(pixel(img, 0, 0).alpha(), 128);   // what is left of the tile past the left edge
    EXPECT_EQ(pixel(img, 2, 0).alpha(), 255);
}

}  // namespace
}  // namespace lorv::qt
