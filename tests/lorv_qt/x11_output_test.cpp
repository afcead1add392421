// A window sent to X11 in strips: the strips cover the repainted area row
// by row within the request size, and a frame painted strip by strip has
// the pixels of the frame painted whole.

#include "lorv_qt/canvas.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/raster_painter.hpp"
#include "lorv_qt/x11_output.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using testing::describe;
using testing::near;
using testing::pixel;

TEST(X11Strips, CoverTheAreaInWholeRowsWithinTheLimit) {
    struct Case {
        QRect px;
        std::size_t max_bytes;
        std::vector<QRect> want;
    };
    const Case cases[] = {
        // One strip when the area fits.
        {{0, 0, 10, 5}, 1000, {{0, 0, 10, 5}}},
        // 40 bytes a row, 3 rows a strip; the last strip takes the rest.
        {{2, 7, 10, 7}, 120, {{2, 7, 10, 3}, {2, 10, 10, 3}, {2, 13, 10, 1}}},
        // A limit of exactly one row.
        {{0, 0, 4, 3}, 16, {{0, 0, 4, 1}, {0, 1, 4, 1}, {0, 2, 4, 1}}},
        // A row larger than the limit: nothing is sent.
        {{0, 0, 100, 2}, 399, {}},
        {{}, 1000, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strips_of(c.px, c.max_bytes), c.want) << "area " << c.px.width() << "x" << c.px.height();
    // Strips in steps of 3 rows: 7 rows fit, 6 are taken.
    EXPECT_EQ(strips_of({0, 0, 10, 14}, 280, 3),
              (std::vector<QRect>{{0, 0, 10, 6}, {0, 6, 10, 6}, {0, 12, 10, 2}}));
    EXPECT_TRUE(strips_of({0, 0, 10, 14}, 80, 3).empty());
}

TEST(X11Strips, StepsFallOnWholeLogicalPixels) {
    const std::pair<float, int> cases[] = {{1, 1}, {2, 2}, {1.5f, 3}, {1.25f, 5}, {1.75f, 7}, {3, 3}};
    for (auto [scale, rows] : cases) EXPECT_EQ(rows_per_logical_step(scale), rows) << "scale " << scale;
}

TEST(X11Strips, DeviceAreaIsScaledRoundedOutAndInsideTheWindow) {
    EXPECT_EQ(device_area({1, 2, 3, 4}, {100, 100}, 1), QRect(1, 2, 3, 4));
    EXPECT_EQ(device_area({1, 2, 3, 4}, {100, 100}, 2), QRect(2, 4, 6, 8));
    EXPECT_EQ(device_area({1, 1, 1, 1}, {100, 100}, 1.5f), QRect(1, 1, 2, 2));  // 1.5..3 rounded out
    EXPECT_EQ(device_area({90, 90, 20, 20}, {100, 100}, 1), QRect(90, 90, 10, 10));
    EXPECT_TRUE(device_area({200, 0, 5, 5}, {100, 100}, 1).isEmpty());
}

// A frame with what crosses strip boundaries: a rounded box, glyphs, a
// wavy underline, a clipped quad, nested clips and a quad after them.
ui::Scene busy_scene(const testing::FakeAtlas& atlas, float scale) {
    ui::Scene s;
    s.viewport = {40, 30};
    s.scale_factor = scale;
    s.atlas = &atlas;
    ui::Quad back;
    back.bounds = {{0, 0}, {40, 30}};
    back.background = ui::rgb(0x202020);
    s.push(back);
    ui::Quad box;
    box.bounds = {{3.5f, 2.25f}, {20, 17}};
    box.background = ui::rgb(0x3366cc);
    box.corner_radii = ui::CornerRadii::all(5);
    box.border_widths = ui::EdgeWidths::all(1);
    box.border_color = ui::rgb(0xffffff);
    s.push(box);
    ui::GlyphRun run;
    run.color = ui::rgb(0xffcc00);
    run.text = "xx";
    for (int i = 0; i < 3; ++i) {
        text::GlyphQuad q;
        q.tile = {0, 0, 0, 6, 6};
        q.x = int(5 * scale) + i * 7;
        q.y = int(9 * scale) + i * 3;
        run.glyphs.push_back(q);
    }
    s.push(run);
    ui::Underline wavy;
    wavy.origin = {2, 24};
    wavy.width = 30;
    wavy.thickness = 1;
    wavy.color = ui::rgb(0xff0000);
    wavy.wavy = true;
    s.push(wavy);
    s.push(ui::ClipPush{{{25, 5}, {10, 20}}, {}});
    ui::Quad clipped;
    clipped.bounds = {{20, 0}, {20, 30}};
    clipped.background = ui::rgb(0x00ff00);
    s.push(clipped);
    s.push(ui::ClipPop{});
    // Clips within a clip at the top, passed over whole by the strips below
    // them, and what follows them still drawn where it lies.
    s.push(ui::ClipPush{{{0, 0}, {12, 4}}, {}});
    s.push(ui::ClipPush{{{1, 0}, {6, 3}}, {}});
    ui::Quad nested;
    nested.bounds = {{0, 0}, {40, 30}};
    nested.background = ui::rgb(0xcc00cc);
    s.push(nested);
    s.push(ui::ClipPop{});
    s.push(ui::ClipPop{});
    ui::Quad last;
    last.bounds = {{0, 26}, {40, 4}};
    last.background = ui::rgb(0x00ccff);
    s.push(last);
    return s;
}

TEST(X11Strips, AFramePaintedInStripsHasTheWholeFramesPixels) {
    testing::FakeAtlas atlas;
    std::vector<std::uint8_t> coverage(36);
    for (std::size_t i = 0; i < coverage.size(); ++i) coverage[i] = std::uint8_t(i * 7);
    atlas.add(text::AtlasFormat::Coverage8, 6, 6, coverage);
    for (float scale : {1.f, 2.f, 1.5f}) {
        ui::Scene scene = busy_scene(atlas, scale);
        RasterCache cache;
        QImage whole = render_scene(scene, cache, nullptr);
        ASSERT_FALSE(whole.isNull());
        const auto marks = ui::SceneDamage::marks_of(scene);
        const QRect px = device_area({0, 0, 40, 30}, {40, 30}, scale);
        ASSERT_EQ(px.size(), whole.size());
        // About 7 rows a strip: boundaries fall inside every primitive.
        const auto strips = strips_of(px, std::size_t(px.width()) * 4 * 7, rows_per_logical_step(scale));
        ASSERT_GT(strips.size(), 3u);
        QImage assembled(whole.size(), QImage::Format_ARGB32_Premultiplied);
        assembled.fill(Qt::transparent);
        for (const QRect& strip : strips) {
            QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
            paint_strip(image, strip, scale, [&](Canvas& canvas, QRect area) {
                paint_scene_area(scene, marks, area, canvas, cache, nullptr);
            });
            QPainter copy(&assembled);
            copy.setCompositionMode(QPainter::CompositionMode_Source);
            image.setDevicePixelRatio(1);
            copy.drawImage(strip.topLeft(), image);
        }
        assembled.setDevicePixelRatio(whole.devicePixelRatio());
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                if (!near(pixel(assembled, x, y), pixel(whole, x, y))) {
                    if (++differing <= 3)
                        ADD_FAILURE() << "scale " << scale << " at " << x << "," << y << ": "
                                      << describe(pixel(assembled, x, y)) << " against "
                                      << describe(pixel(whole, x, y));
                }
        EXPECT_EQ(differing, 0) << "scale " << scale;
    }
}

// Painting an area starts at the last box that paints all of it opaque
// (the settings over the window): what lies under it does not show, and
// what lies over it is drawn as ever. Translucent or rounded boxes, and
// boxes under a clip that cuts the area, hide nothing.
TEST(X11Strips, AnAreaPaintedFromTheBoxThatHidesItHasTheWholeFramesPixels) {
    testing::FakeAtlas atlas;
    std::vector<std::uint8_t> coverage(36, 200);
    atlas.add(text::AtlasFormat::Coverage8, 6, 6, coverage);
    ui::Scene s;
    s.viewport = {60, 40};
    s.scale_factor = 1;
    s.atlas = &atlas;
    auto quad = [](ui::Bounds b, ui::Hsla c, float radius = 0) {
        ui::Quad q;
        q.bounds = b;
        q.background = c;
        q.corner_radii = ui::CornerRadii::all(radius);
        return q;
    };
    s.push(quad({{0, 0}, {60, 40}}, ui::rgb(0x202020)));
    s.push(quad({{4, 4}, {30, 20}}, ui::rgb(0xff0000)));
    // The overlay, under a clip that holds all of it, then what is on it.
    s.push(ui::ClipPush{{{2, 2}, {56, 36}}, {}});
    s.push(quad({{2, 2}, {56, 36}}, ui::rgb(0x3060c0)));
    ui::GlyphRun run;
    run.color = ui::rgb(0xffffff);
    for (int i = 0; i < 3; ++i) {
        text::GlyphQuad g;
        g.tile = {0, 0, 0, 6, 6};
        g.x = 8 + 7 * i;
        g.y = 8;
        run.glyphs.push_back(g);
    }
    s.push(run);
    // A translucent pane over the right half and a rounded card on it.
    s.push(quad({{30, 2}, {28, 36}}, ui::rgb(0x00ff00).with_alpha(0.5f)));
    s.push(quad({{34, 20}, {20, 14}}, ui::rgb(0xffcc00), 4));
    s.push(ui::ClipPop{});
    // Under a clip that cuts the area: hides nothing outside the clip.
    s.push(ui::ClipPush{{{0, 30}, {10, 10}}, {}});
    s.push(quad({{0, 28}, {20, 12}}, ui::rgb(0xcc00cc)));
    s.push(ui::ClipPop{});

    RasterCache cache;
    const QImage whole = render_scene(s, cache, nullptr);
    ASSERT_FALSE(whole.isNull());
    const auto marks = ui::SceneDamage::marks_of(s);
    const QRect areas[] = {
        {6, 6, 20, 10},   // on the overlay: painted from it
        {32, 4, 10, 10},  // on the translucent pane: the overlay under it shows
        {36, 22, 8, 8},   // inside the rounded card
        {33, 19, 6, 6},   // across the card's corner
        {0, 0, 8, 8},     // across the overlay's edge: from the start
        {4, 28, 12, 12},  // across the clip that cuts the last box
    };
    for (const QRect& area : areas) {
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        paint_strip(image, area, 1, [&](Canvas& canvas, QRect a) { paint_scene_area(s, marks, a, canvas, cache, nullptr); });
        int differing = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (!near(pixel(image, x, y), pixel(whole, area.x() + x, area.y() + y)) && ++differing <= 3)
                    ADD_FAILURE() << "area " << area.x() << "," << area.y() << " at " << x << "," << y << ": "
                                  << describe(pixel(image, x, y)) << " against "
                                  << describe(pixel(whole, area.x() + x, area.y() + y));
        EXPECT_EQ(differing, 0) << "area " << area.x() << "," << area.y();
    }
}

}  // namespace
}  // namespace lorv::qt
