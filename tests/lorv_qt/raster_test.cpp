// Pixels of the raster backend: each scene primitive rendered into an image
// and read back.

#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/raster_painter.hpp"
#include "lorv_qt/screenshot.hpp"

#include "testing/support.hpp"

#include <QImageReader>

#include <set>

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using testing::describe;
using testing::near;
using testing::pixel;

const QColor kTransparent(0, 0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
const QColor kGreen(0, 255, 0);

// The viewport is in scene units and the image comes out at viewport times scale: 10 by 10 at
// scale 2 gives 20 by 20 pixels, and pixel() reads those.
ui::Scene scene_of(float w, float h, float scale = 1) {
    ui::Scene s;
    s.viewport = {w, h};
    s.scale_factor = scale;
    return s;
}

// Starts with an empty cache, so renders share nothing; a test about caching keeps its own cache
// and calls render_scene() itself.
QImage render(const ui::Scene& s, const ui::AssetSource* assets = nullptr) {
    RasterCache cache;
    return render_scene(s, cache, assets);
}

ui::Quad quad(ui::Bounds b, ui::Fill fill) {
    ui::Quad q;
    q.bounds = b;
    q.background = std::move(fill);
    return q;
}

// The image argument stands in the macro twice, but gtest evaluates the streamed message just on
// failure. A passing check with render_scene(s, cache) as its image thus renders once, which
// matters to the tests that count uploads.
#define EXPECT_PIXEL(img, x, y, color) \
    EXPECT_TRUE(near(pixel(img, x, y), color)) << "at " << (x) << "," << (y) << ": " << describe(pixel(img, x, y))

TEST(Raster, QuadCoversItsBoundsAndNothingElse) {
    auto s = scene_of(40, 40);
    s.push(quad({{10, 10}, {20, 20}}, ui::rgb(0xff0000)));
    QImage img = render(s);
    ASSERT_EQ(img.size(), QSize(40, 40));
    EXPECT_PIXEL(img, 10, 10, kRed);
    // Bounds are half open: 10 plus 20 makes 29 the last pixel inside and 30 the first outside.
    EXPECT_PIXEL(img, 29, 29, kRed);
    EXPECT_PIXEL(img, 9, 15, kTransparent);
    EXPECT_PIXEL(img, 30, 15, kTransparent);
}

TEST(Raster, CornerRadiiArePerCorner) {
    auto s = scene_of(40, 40);
    ui::Quad q = quad({{0, 0}, {40, 40}}, ui::rgb(0x0000ff));
    q.corner_radii = {12, 0, 0, 12};  // top-left and bottom-left round
    s.push(q);
    QImage img = render(s);
    testing::keep_screenshot(img, "raster_corner_radii");
    EXPECT_PIXEL(img, 0, 0, kTransparent);
    EXPECT_PIXEL(img, 1, 38, kTransparent);
    EXPECT_PIXEL(img, 39, 0, kBlue);
    EXPECT_PIXEL(img, 39, 39, kBlue);
    EXPECT_PIXEL(img, 20, 0, kBlue);  // the straight edge between the corners
    EXPECT_PIXEL(img, 20, 20, kBlue);
    // On the arc: 12 - 12/sqrt(2) ≈ 3.5 px in from each side the edge passes.
    EXPECT_PIXEL(img, 2, 2, kTransparent);
    // Measured from the pixel's middle to the arc's centre (12,12): (5.5,5.5) is 9.2 away, inside
    // the radius, while (2.5,2.5) is 13.4 away.
    EXPECT_PIXEL(img, 5, 5, kBlue);
}

TEST(Raster, RadiiBeyondHalfTheSideMakeAPill) {
    auto s = scene_of(60, 20);
    ui::Quad q = quad({{0, 0}, {60, 20}}, ui::rgb(0x0000ff));
    // Too large for the box, so the radius has to come down to 10, half the shorter side. A round
    // end of that size leaves (0,0) clear, 13.4 from its centre (10,10), and covers (1,10), 8.5
    // from it.
    q.corner_radii = ui::CornerRadii::all(9999);
    s.push(q);
    QImage img = render(s);
    EXPECT_PIXEL(img, 0, 0, kTransparent);
    EXPECT_PIXEL(img, 59, 19, kTransparent);
    EXPECT_PIXEL(img, 1, 10, kBlue);  // the round end reaches the side at mid-height
    EXPECT_PIXEL(img, 30, 0, kBlue);
}

TEST(Raster, BordersArePerSideAndInsideTheBounds) {
    auto s = scene_of(40, 40);
    ui::Quad q = quad({{0, 0}, {40, 40}}, ui::rgb(0xffffff));
    // Four different widths, so that sides taken in the wrong order show: the top fills rows 0 to
    // 3, the bottom rows 38 and 39, the left columns 0 to 5.
    q.border_widths = {4, 0, 2, 6};  // top, right, bottom, left
    q.border_color = ui::rgb(0xff0000);
    s.push(q);
    QImage img = render(s);
    testing::keep_screenshot(img, "raster_borders");
    EXPECT_PIXEL(img, 20, 0, kRed);
    EXPECT_PIXEL(img, 20, 3, kRed);
    EXPECT_PIXEL(img, 20, 4, kWhite);
    EXPECT_PIXEL(img, 20, 38, kRed);
    EXPECT_PIXEL(img, 20, 37, kWhite);
    EXPECT_PIXEL(img, 5, 20, kRed);
    EXPECT_PIXEL(img, 6, 20, kWhite);
    EXPECT_PIXEL(img, 39, 20, kWhite);  // no right border
}

TEST(Raster, RoundedBorderFollowsTheCorner) {
    auto s = scene_of(40, 40);
    ui::Quad q = quad({{0, 0}, {40, 40}}, ui::Fill());
    q.corner_radii = ui::CornerRadii::all(16);
    q.border_widths = ui::EdgeWidths::all(3);
    q.border_color = ui::rgb(0xff0000);
    s.push(q);
    QImage img = render(s);
    testing::keep_screenshot(img, "raster_rounded_border");
    EXPECT_PIXEL(img, 0, 0, kTransparent);
    EXPECT_PIXEL(img, 20, 1, kRed);
    EXPECT_PIXEL(img, 20, 20, kTransparent);  // no background: the inside stays clear
    // On the diagonal the ring lies between 13 and 16 px from the corner's
    // centre (16,16): pixel (5,5) is 14.8 px from it, (10,10) 8.5 px.
    EXPECT_PIXEL(img, 5, 5, kRed);
    EXPECT_PIXEL(img, 10, 10, kTransparent);
}

TEST(Raster, ClipsIntersectAndPopBack) {
    auto s = scene_of(40, 40);
    s.push(ui::ClipPush{{{5, 5}, {30, 30}}, {}});
    // The two clips share x 15 to 34 and y 5 to 34. Pixel (35,20) is inside this second clip but
    // outside the first, so replacing the outer clip instead of intersecting with it would paint
    // that pixel.
    s.push(ui::ClipPush{{{15, 0}, {40, 40}}, {}});
    s.push(quad({{0, 0}, {40, 40}}, ui::rgb(0x0000ff)));
    s.push(ui::ClipPop{});
    s.push(ui::ClipPop{});
    s.push(quad({{0, 0}, {4, 4}}, ui::rgb(0xff0000)));  // after the pops: unclipped
    QImage img = render(s);
    EXPECT_PIXEL(img, 10, 10, kTransparent);  // inside the first clip only
    EXPECT_PIXEL(img, 20, 20, kBlue);
    EXPECT_PIXEL(img, 34, 34, kBlue);
    EXPECT_PIXEL(img, 35, 20, kTransparent);
    EXPECT_PIXEL(img, 1, 1, kRed);
}

TEST(Raster, RoundedClipCutsTheCorners) {
    auto s = scene_of(40, 40);
    s.push(ui::ClipPush{{{0, 0}, {40, 40}}, ui::CornerRadii::all(14)});
    s.push(quad({{0, 0}, {40, 40}}, ui::rgb(0x00ff00)));
    s.push(ui::ClipPop{});
    QImage img = render(s);
    testing::keep_screenshot(img, "raster_rounded_clip");
    EXPECT_PIXEL(img, 0, 0, kTransparent);
    EXPECT_PIXEL(img, 39, 39, kTransparent);
    EXPECT_PIXEL(img, 20, 20, kGreen);
    EXPECT_PIXEL(img, 20, 0, kGreen);
}

TEST(Raster, UnbalancedClipsAreSkippedNotFatal) {
    auto s = scene_of(20, 20);
    // A pop with nothing pushed has to be passed over, and the push after it, though left open at
    // the scene's end, still clips: (15,15) stays clear.
    s.push(ui::ClipPop{});
    s.push(ui::ClipPush{{{0, 0}, {10, 10}}, {}});
    s.push(quad({{0, 0}, {20, 20}}, ui::rgb(0xff0000)));
    QImage img = render(s);
    EXPECT_PIXEL(img, 5, 5, kRed);
    EXPECT_PIXEL(img, 15, 15, kTransparent);
}

TEST(Raster, GradientsRunAtTheirAngle) {
    struct Case {
        float angle;
        QPoint red_end, blue_end;
    };
    // Angles turn clockwise from upward: 0 runs bottom to top, 90 left to right, 180 top to
    // bottom, 270 right to left. The points lie half a pixel from the ends, where the other
    // colour's share is about 1 of 255.
    for (const Case& c : {Case{90, {0, 5}, {99, 5}}, Case{270, {99, 5}, {0, 5}}, Case{180, {50, 0}, {50, 99}},
                          Case{0, {50, 99}, {50, 0}}}) {
        auto s = scene_of(100, 100);
        s.push(quad({{0, 0}, {100, 100}},
                    ui::linear_gradient(c.angle, {ui::rgb(0xff0000), 0}, {ui::rgb(0x0000ff), 1})));
        QImage img = render(s);
        if (c.angle == 90) testing::keep_screenshot(img, "raster_gradient_90");
        QColor a = pixel(img, c.red_end.x(), c.red_end.y()), b = pixel(img, c.blue_end.x(), c.blue_end.y());
        EXPECT_GT(a.red(), 240) << c.angle << ": " << describe(a);
        EXPECT_LT(a.blue(), 15) << c.angle << ": " << describe(a);
        EXPECT_GT(b.blue(), 240) << c.angle << ": " << describe(b);
        EXPECT_LT(b.red(), 15) << c.angle << ": " << describe(b);
        QColor mid = pixel(img, 50, 50);
        EXPECT_NEAR(mid.red(), 128, 12) << c.angle;
        EXPECT_NEAR(mid.blue(), 128, 12) << c.angle;
    }
}

TEST(Raster, OpacityScalesAlpha) {
    auto s = scene_of(10, 10);
    ui::Quad q = quad({{0, 0}, {10, 10}}, ui::rgb(0xff0000));
    q.opacity = 0.5;
    s.push(q);
    QImage img = render(s);
    EXPECT_NEAR(pixel(img, 5, 5).alpha(), 128, 2);
    // Half alpha stores red as about 128, and pixel() divides by alpha again, so 255 shows that
    // opacity scaled the alpha and left the colour.
    EXPECT_EQ(pixel(img, 5, 5).red(), 255);
}

// A coverage texture of 4×2 texels: full, half, none, full / none ...
testing::FakeAtlas coverage_atlas() {
    // The order of the adds gives the ids the tests use: coverage is 0, colour is 1. The coverage
    // texture's second row is empty, and its first has a half and an empty texel between two full
    // ones.
    testing::FakeAtlas atlas;
    atlas.add(text::AtlasFormat::Coverage8, 4, 2, {255, 128, 0, 255, 0, 0, 0, 0});
    // A colour tile: one opaque blue texel, premultiplied RGBA.
    atlas.add(text::AtlasFormat::PremultipliedRgba8, 1, 1, {0, 0, 255, 255});
    return atlas;
}

ui::GlyphRun run_of(std::vector<text::GlyphQuad> glyphs, ui::Hsla color) {
    ui::GlyphRun g;
    g.color = color;
    g.glyphs = std::move(glyphs);
    g.text = "x";
    return g;
}

text::GlyphQuad glyph(std::uint32_t texture, QRect tile, int x, int y, bool colour = false) {
    text::GlyphQuad q;
    q.tile.texture = texture;
    q.tile.x = tile.x();
    q.tile.y = tile.y();
    q.tile.width = tile.width();
    q.tile.height = tile.height();
    q.tile.colour = colour;
    q.x = x;
    q.y = y;
    return q;
}

TEST(Raster, GlyphTilesAreTintedCoverageAtDevicePixels) {
    auto atlas = coverage_atlas();
    auto s = scene_of(20, 10);
    s.atlas = &atlas;
    // One run draws from both textures: coverage texels 255, 128, 0 and 255 land on x 3 to 6 in
    // green, and the colour tile lands on x 10, where the run's green must not tint it.
    s.push(run_of({glyph(0, {0, 0, 4, 1}, 3, 2), glyph(1, {0, 0, 1, 1}, 10, 2, true)}, ui::rgb(0x00ff00)));
    QImage img = render(s);
    EXPECT_PIXEL(img, 3, 2, kGreen);
    QColor half = pixel(img, 4, 2);
    EXPECT_NEAR(half.alpha(), 128, 2) << describe(half);
    EXPECT_EQ(half.green(), 255) << describe(half);
    EXPECT_PIXEL(img, 5, 2, kTransparent);
    EXPECT_PIXEL(img, 6, 2, kGreen);
    EXPECT_PIXEL(img, 3, 3, kTransparent);  // only the tile's row was drawn
    EXPECT_PIXEL(img, 10, 2, kBlue);        // colour glyphs keep their colour
}

TEST(Raster, GlyphPositionsAreDevicePixelsAtAnyScale) {
    auto atlas = coverage_atlas();
    auto s = scene_of(10, 10, 2);
    s.atlas = &atlas;
    // At scale 2 a scene unit is two pixels, yet (7,9) is not doubled to (14,18) and the single
    // texel is not enlarged to 2 by 2.
    s.push(run_of({glyph(0, {0, 0, 1, 1}, 7, 9)}, ui::rgb(0xff0000)));
    QImage img = render(s);
    ASSERT_EQ(img.size(), QSize(20, 20));
    EXPECT_PIXEL(img, 7, 9, kRed);
    EXPECT_PIXEL(img, 8, 9, kTransparent);
    EXPECT_PIXEL(img, 7, 10, kTransparent);
}

TEST(Raster, ColourTexturesAreReloadedWhenTheirGenerationChanges) {
    auto atlas = coverage_atlas();
    auto s = scene_of(10, 10);
    s.atlas = &atlas;
    s.push(run_of({glyph(1, {0, 0, 1, 1}, 1, 1, true)}, ui::rgb(0xff0000)));
    RasterCache cache;
    EXPECT_PIXEL(render_scene(s, cache), 1, 1, kBlue);
    // Changing the bytes without the generation goes unnoticed; whoever alters a colour texture
    // has to change its generation too, or the old copy is drawn.
    atlas.at(1).pixels = {255, 0, 0, 255};
    EXPECT_PIXEL(render_scene(s, cache), 1, 1, kBlue);  // same generation: the cached copy
    EXPECT_EQ(cache.atlas_uploads(), 1u);
    atlas.at(1).generation = 2;
    EXPECT_PIXEL(render_scene(s, cache), 1, 1, kRed);
    EXPECT_EQ(cache.atlas_uploads(), 2u);
}

TEST(Raster, CoverageIsReadFromTheAtlasAsItIs) {
    auto atlas = coverage_atlas();
    auto s = scene_of(10, 10);
    s.atlas = &atlas;
    s.push(run_of({glyph(0, {2, 0, 1, 1}, 1, 1)}, ui::rgb(0xff0000)));
    RasterCache cache;
    EXPECT_PIXEL(render_scene(s, cache), 1, 1, kTransparent);  // texel (2,0) is empty
    // Index 2 is texel (2,0) in a texture 4 wide. The generation stays 1, and the change still
    // shows at once, because coverage is read from the atlas and not from a copy in the cache;
    // hence no uploads.
    atlas.at(0).pixels[2] = 255;
    EXPECT_PIXEL(render_scene(s, cache), 1, 1, kRed);
    EXPECT_EQ(cache.atlas_uploads(), 0u);
}

TEST(Raster, GlyphRunWithoutAtlasOrWithUnknownTextureIsSkipped) {
    auto s = scene_of(10, 10);
    s.push(run_of({glyph(0, {0, 0, 1, 1}, 1, 1)}, ui::rgb(0xff0000)));
    EXPECT_PIXEL(render(s), 1, 1, kTransparent);
    auto atlas = coverage_atlas();
    s.atlas = &atlas;
    s.clear();
    // The atlas has ids 0 and 1, so texture(7) returns null and the glyph is dropped.
    s.push(run_of({glyph(7, {0, 0, 1, 1}, 1, 1)}, ui::rgb(0xff0000)));
    EXPECT_PIXEL(render(s), 1, 1, kTransparent);
}

TEST(Raster, UnderlinesStraightAndWavy) {
    auto s = scene_of(60, 20);
    ui::Underline straight{{0, 2}, 60, 2, ui::rgb(0xff0000), false, 1};
    ui::Underline wavy{{0, 10}, 60, 1, ui::rgb(0x0000ff), true, 1};
    s.push(straight);
    s.push(wavy);
    QImage img = render(s);
    testing::keep_screenshot(img, "raster_underlines");
    for (int x : {0, 30, 59}) {
        EXPECT_PIXEL(img, x, 2, kRed);
        EXPECT_PIXEL(img, x, 3, kRed);
        EXPECT_PIXEL(img, x, 4, kTransparent);
    }
    // The wave's ink moves up and down along the line.
    std::set<int> tops;
    // Finds the topmost inked row of each column. Starting at row 8 keeps the straight line in
    // rows 2 and 3 out of it, and asking for alpha above 100 ignores faint smoothed edges.
    for (int x = 0; x < 60; ++x) {
        for (int y = 8; y < 20; ++y) {
            if (pixel(img, x, y).alpha() > 100) {
                tops.insert(y);
                break;
            }
        }
    }
    EXPECT_GE(tops.size(), 3u);
    EXPECT_LE(*tops.rbegin() - *tops.begin(), 6);
}

TEST(Raster, ShadowsAreBlurredAroundTheirBox) {
    auto s = scene_of(80, 80);
    ui::Shadow sh;
    sh.bounds = {{20, 20}, {40, 40}};
    // Opaque black, so alpha alone tells how strong the shadow is. The box spans 20 to 60; its
    // middle is 20 from the edges, twice the blur radius, and stays nearly full.
    sh.color = ui::rgb(0x000000);
    sh.blur_radius = 10;
    s.push(sh);
    QImage img = render(s);
    testing::keep_screenshot(img, "raster_shadow");
    EXPECT_GT(pixel(img, 40, 40).alpha(), 240);
    // Falling off across the box's edge: half at the edge, nothing a blur radius out.
    EXPECT_NEAR(pixel(img, 20, 40).alpha(), 128, 25);
    EXPECT_LT(pixel(img, 12, 40).alpha(), pixel(img, 16, 40).alpha());
    EXPECT_LT(pixel(img, 16, 40).alpha(), pixel(img, 24, 40).alpha());
    EXPECT_LT(pixel(img, 9, 40).alpha(), 20);
    EXPECT_EQ(pixel(img, 2, 40).alpha(), 0);
}

// 8×4 pixels: the left half red, the right half blue.
std::shared_ptr<const ui::RenderImage> halves() {
    auto img = std::make_shared<ui::RenderImage>();
    img->id = ui::RenderImage::next_id();
    img->width = 8;
    img->height = 4;
    // The bytes go blue, green, red, alpha: a red pixel is 0, 0, 255, 255 and a blue one 255, 0,
    // 0, 255. The whole picture is 128 bytes, row after row.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            img->bgra.insert(img->bgra.end(), {std::uint8_t(x < 4 ? 0 : 255), 0, std::uint8_t(x < 4 ? 255 : 0), 255});
    return img;
}

TEST(Raster, ImagesFitTheirBounds) {
    struct Case {
        ui::ObjectFit fit;
        ui::Bounds bounds;
        QPoint red, blue, clear;
    };
    auto pic = halves();
    // The picture is 8 by 4. Fill makes it 40 by 20 with the seam at x 20. Contain scales by 5,
    // the smaller of 40/8 and 40/4, and centres it in rows 10 to 29, so (20,5) is clear. Cover
    // puts the seam at x 10. None keeps the size, centred at x 16 to 23 and y 18 to 21, with red
    // up to x 19.
    for (const Case& c : {
             Case{ui::ObjectFit::Fill, {{0, 0}, {40, 20}}, {5, 10}, {35, 10}, {45, 10}},
             Case{ui::ObjectFit::Contain, {{0, 0}, {40, 40}}, {5, 20}, {35, 20}, {20, 5}},
             // Scaled ×10 to cover the height: only the middle 2 of 8 columns show.
             Case{ui::ObjectFit::Cover, {{0, 0}, {20, 40}}, {5, 20}, {15, 20}, {25, 20}},
             Case{ui::ObjectFit::None, {{0, 0}, {40, 40}}, {17, 20}, {23, 20}, {10, 20}},
         }) {
        auto s = scene_of(50, 50);
        s.push(ui::Image{c.bounds, pic, c.fit, {}, false, 1});
        QImage img = render(s);
        int fit = int(c.fit);
        EXPECT_GT(pixel(img, c.red.x(), c.red.y()).red(), 200) << fit << " " << describe(pixel(img, c.red.x(), c.red.y()));
        EXPECT_GT(pixel(img, c.blue.x(), c.blue.y()).blue(), 200) << fit;
        EXPECT_EQ(pixel(img, c.clear.x(), c.clear.y()).alpha(), 0) << fit;
    }
}

TEST(Raster, ImagesFromFilesAndInGray) {
    lorv_testing::TempDir dir;
    QImage file(4, 4, QImage::Format_ARGB32);
    file.fill(QColor(255, 0, 0));
    auto path = dir.path() / "red.png";
    ASSERT_TRUE(file.save(QString::fromStdString(path.string())));
    auto s = scene_of(20, 10);
    s.push(ui::Image{{{0, 0}, {10, 10}}, path, ui::ObjectFit::Fill, {}, false, 1});
    s.push(ui::Image{{{10, 0}, {10, 10}}, path, ui::ObjectFit::Fill, {}, true, 1});
    s.push(ui::Image{{{0, 0}, {5, 5}}, dir.path() / "missing.png", ui::ObjectFit::Fill, {}, false, 1});
    QImage img = render(s);
    EXPECT_PIXEL(img, 5, 5, kRed);
    QColor gray = pixel(img, 15, 5);
    EXPECT_EQ(gray.red(), gray.green());
    EXPECT_EQ(gray.green(), gray.blue());
    // Pure red keeps 11 of 32 parts in Qt's gray weighting, so 255 becomes 87.
    EXPECT_NEAR(gray.red(), 255 * 11 / 32, 2);
}

// The drawing fills 4 to 12 of its 16 units in black and leaves the rest clear. The icon's colour
// takes the place of the black, so the drawing gives the shape and not the colour.
constexpr const char* kSquareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<rect x="4" y="4" width="8" height="8" fill="black"/></svg>)";

TEST(Raster, IconsAreSvgTintedWithTheirColour) {
    testing::MapAssets assets;
    assets.files["icons/square.svg"] = kSquareSvg;
    assets.files["icons/broken.svg"] = "not svg";
    auto s = scene_of(32, 32, 2);
    s.push(ui::Icon{{{0, 0}, {16, 16}}, "icons/square.svg", ui::rgb(0x00ff00), 1});
    s.push(ui::Icon{{{16, 16}, {16, 16}}, "icons/broken.svg", ui::rgb(0xff0000), 1});
    s.push(ui::Icon{{{16, 0}, {16, 16}}, "icons/missing.svg", ui::rgb(0xff0000), 1});
    QImage img = render(s, &assets);
    testing::keep_screenshot(img, "raster_icon");
    EXPECT_PIXEL(img, 16, 16, kGreen);  // device pixels: the square spans 8..24
    EXPECT_PIXEL(img, 6, 6, kTransparent);
    // The middle of the broken icon, which has device pixels 32 to 63 both ways: it leaves
    // nothing, not a red box.
    EXPECT_PIXEL(img, 48, 48, kTransparent);
}

TEST(Raster, PathsFillAndStroke) {
    auto s = scene_of(40, 40);
    ui::Path tri;
    // The slanted side is the line x + y = 40: (5,5) is inside and (30,30) outside.
    tri.move_to({0, 0}).line_to({40, 0}).line_to({0, 40}).close();
    tri.color = ui::rgb(0xff0000);
    s.push(tri);
    ui::Path line;
    line.move_to({0, 35}).line_to({40, 35});
    line.color = ui::rgb(0x0000ff);
    // Two wide around y 35 covers rows 34 and 35, so row 32 is clear. The checks are at x 30
    // because the triangle doesn't reach that far down there and the blue is the stroke's alone.
    line.stroke_width = 2;
    s.push(line);
    QImage img = render(s);
    EXPECT_PIXEL(img, 5, 5, kRed);
    EXPECT_PIXEL(img, 30, 30, kTransparent);
    EXPECT_PIXEL(img, 30, 35, kBlue);
    EXPECT_PIXEL(img, 30, 32, kTransparent);
}

TEST(Raster, ScenesWriteToPng) {
    lorv_testing::TempDir dir;
    auto s = scene_of(30, 20, 2);
    s.push(quad({{0, 0}, {30, 20}}, ui::rgb(0x336699)));
    auto path = dir.path() / "scene.png";
    ASSERT_TRUE(write_scene_png(s, path).has_value());
    QImage back(QString::fromStdString(path.string()));
    ASSERT_EQ(back.size(), QSize(60, 40));
    EXPECT_PIXEL(back, 30, 20, QColor(0x33, 0x66, 0x99));
    // The folder does not exist and the write does not make it; the failure comes back in the
    // result.
    auto bad = write_scene_png(s, dir.path() / "no-such-dir" / "x.png");
    EXPECT_FALSE(bad.has_value());
}

}  // namespace
}  // namespace lorv::qt
