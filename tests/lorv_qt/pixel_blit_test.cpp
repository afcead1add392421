// Coverage glyphs and solid rectangles written straight into an image give
// the pixels the painter's own composition gives, inside the clip and
// nowhere else, and a frame of only those begins no painter.

#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/canvas.hpp"
#include "lorv_qt/pixel_blit.hpp"
#include "lorv_qt/raster_painter.hpp"

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using testing::pixel;

// One row of coverage from none to full.
testing::FakeAtlas ramp_atlas() {
    // The first texture added gets id 0, the id ramp_run() puts in its tile, so this has to stay
    // the first add(). The six texels include both ends of the range, 0 and 255, and the faintest
    // ink, 1.
    testing::FakeAtlas atlas;
    atlas.add(text::AtlasFormat::Coverage8, 6, 1, {0, 1, 64, 128, 200, 255});
    return atlas;
}

// One quad covers the whole 6 by 1 ramp, so texel i lands on pixel x + i of row y: with x 10,
// coverage 64 falls on pixel 12 and 255 on pixel 15. The tests below pick their pixels by this
// sum.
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

// How a scene reaches the pixels: written straight into an image with no
// painter begun, through a painter whose glyphs are composed into its
// premultiplied image, or all by the painter (a plain ARGB image, which
// nothing writes into directly). Read back premultiplied.
enum class Path { Direct,
                  PainterComposed,
                  Painter };

// Renders one scene by one of the three ways, so that a test can hold two of them against the
// third. direct_format counts for Path::Direct alone; the other two fix their own format, since
// the format decides which way the glyphs take.
QImage painted(const ui::Scene& scene, Path path, QImage::Format direct_format = QImage::Format_ARGB32_Premultiplied) {
    const auto format = path == Path::Painter           ? QImage::Format_ARGB32
                        : path == Path::PainterComposed ? QImage::Format_ARGB32_Premultiplied
                                                        : direct_format;
    QImage image(40, 20, format);
    image.fill(Qt::transparent);
    RasterCache cache;
    if (path == Path::Direct) {
        Canvas canvas(image, QPoint(0, 0), 1);
        paint_scene(scene, canvas, cache, nullptr);
    } else {
        // The canvas is declared after the painter and so goes first, and the painter ends with
        // this block, before the image is converted below.
        QPainter painter(&image);
        Canvas canvas(painter, 1);
        paint_scene(scene, canvas, cache, nullptr);
    }
    image.setDevicePixelRatio(1);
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

// Compares the four bytes one by one, alpha included. A difference of 2 is allowed, because two
// ways of composing can round the same product differently: 0x80 and 0x82 are close, 0x80 and 0x83
// are not.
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
        const QImage reference = painted(s, Path::Painter);
        for (Path path : {Path::Direct, Path::PainterComposed}) {
            const QImage direct = painted(s, path);
            // The tile covers x 10 to 15; two more pixels on both sides catch ink that spills
            // over.
            for (int x = 8; x < 18; ++x)
                EXPECT_TRUE(close(stored(direct, x, 5), stored(reference, x, 5)))
                    << c.name << " at " << x << ": " << std::hex << stored(direct, x, 5) << " against "
                    << stored(reference, x, 5);
        }
    }
}

TEST(GlyphBlit, ClipEdgesInsidePixelsCutWhereThePainterCuts) {
    auto atlas = ramp_atlas();
    // The clip runs from edge - 1.6 to edge + 1.5: 11.7 gives 10.1 to 13.2. The values 12.49 and
    // 12.51 put the right edge at 13.99 and 14.01, on either side of a pixel boundary, where
    // another rounding rule would gain or lose a whole column.
    for (float edge : {11.2f, 11.5f, 11.7f, 12.49f, 12.51f, 13.0f}) {
        // Both edges of the clip fall inside the tile (x 10..15).
        auto s = scene_of(atlas);
        s.push(ui::ClipPush{{{edge - 1.6f, 0.3f}, {3.1f, 10}}, {}});
        s.push(ramp_run(ui::rgb(0xff0000), 1, 10, 5));
        s.push(ui::ClipPop{});
        const QImage reference = painted(s, Path::Painter);
        for (Path path : {Path::Direct, Path::PainterComposed}) {
            const QImage direct = painted(s, path);
            for (int x = 8; x < 18; ++x)
                EXPECT_TRUE(close(stored(direct, x, 5), stored(reference, x, 5)))
                    << "clip edge " << edge << " at " << x << ": " << std::hex << stored(direct, x, 5)
                    << " against " << stored(reference, x, 5);
        }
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
    // Texels 0 to 2 land on x 37 to 39 and the other three lie past the right edge. The clip has
    // been popped, so the image's own size has to stop this run and the next.
    s.push(ramp_run(ui::rgb(0xff0000), 1, 37, 19));
    // Three texels lie left of the image, so x 0 to 2 show texels 3 to 5, with coverage 128, 200
    // and 255. Starting again from texel 0 at the edge would put 0 there.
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

// A tile blitted whole (four pixels at a time) writes exactly what the same
// tile gives blitted one column at a time (a pixel at a time): every
// coverage from none to full, runs of four without any, on opaque and
// translucent pixels, in a premultiplied image and one without alpha, with
// the clip cutting the tile.
TEST(GlyphBlit, WholeRowsGiveThePixelsOfOnePixelAtATime) {
    // A width of 23 is five fours and three over, so a row blitted whole also has a tail shorter
    // than four.
    constexpr int kWidth = 23, kHeight = 6;
    std::vector<std::uint8_t> cover(kWidth * kHeight);
    // Scatters the values so that neighbours differ: 0, 37, 74 and on, with entry 7 wrapping from
    // 259 to 3.
    for (int i = 0; i < kWidth * kHeight; ++i) cover[std::size_t(i)] = std::uint8_t(i * 37 % 256);
    for (int x = 4; x < 8; ++x) cover[std::size_t(kWidth + x)] = 0;  // a run of four without coverage
    // Full coverage beside the faintest, at columns 3 and 4, where the first four ends and the
    // second begins when counted from the tile's left edge.
    cover[2 * kWidth + 3] = 255;
    cover[2 * kWidth + 4] = 1;
    testing::FakeAtlas atlas;
    atlas.add(text::AtlasFormat::Coverage8, kWidth, kHeight, cover);
    // Points into the atlas's own vector, so nothing may be added to the atlas while this
    // reference is in use.
    const text::AtlasTexture& texture = *atlas.texture(0);
    const struct {
        const char* name;
        QImage::Format format;
        std::uint32_t colour;
        // The tile covers x 3 to 25 and y 2 to 7. The last clip shows x 5 to 17 and y 3 to 6,
        // which cuts the tile on four sides and starts at its column 2, off a multiple of four.
        QRect clip;
    } cases[] = {
        {"opaque colour", QImage::Format_ARGB32_Premultiplied, 0xffe0c040u, QRect(0, 0, 40, 12)},
        {"translucent colour", QImage::Format_ARGB32_Premultiplied, 0x80205070u, QRect(0, 0, 40, 12)},
        {"without alpha", QImage::Format_RGB32, 0xc0a08000u, QRect(0, 0, 40, 12)},
        {"clipped", QImage::Format_ARGB32_Premultiplied, 0xffffffffu, QRect(5, 3, 13, 4)},
    };
    for (const auto& c : cases) {
        QImage whole(40, 12, c.format);
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                // Premultiplied pixels, some translucent, some opaque.
                const std::uint32_t a = c.format == QImage::Format_RGB32 || x % 3 ? 255u : std::uint32_t(x * 9);
                const auto channel = [&](int v) { return std::uint32_t(v % 256) * a / 255; };
                reinterpret_cast<std::uint32_t*>(whole.scanLine(y))[x] =
                    a << 24 | channel(x * 11) << 16 | channel(y * 40) << 8 | channel(x * y);
            }
        QImage by_column = whole.copy();
        const auto target = [&](QImage& image) {
            BlitTarget t;
            t.pixels = reinterpret_cast<std::uint32_t*>(image.bits());
            t.stride = image.bytesPerLine() / 4;
            t.clip = c.clip;
            // RGB32 pixels keep 0xff in the top byte by Qt's definition of the format; an image
            // with alpha asks for no such bits.
            t.alpha_fill = c.format == QImage::Format_RGB32 ? 0xff000000u : 0;
            return t;
        };
        text::AtlasTile tile;
        tile.width = kWidth;
        tile.height = kHeight;
        blit_coverage(target(whole), texture, tile, 3, 2, c.colour);
        // Column x reads texel column x and is drawn at 3 + x, the pixel the whole blit gives it:
        // column 4 lands on x 7 both times. At one pixel wide it has no four to take at once.
        for (int x = 0; x < kWidth; ++x) {
            text::AtlasTile column = tile;
            column.x = x;
            column.width = 1;
            blit_coverage(target(by_column), texture, column, 3 + x, 2, c.colour);
        }
        // The comparison is exact, without the slack of close(). It covers the image beyond the
        // tile as well, so a write outside the tile or the clip by one way alone shows up.
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                ASSERT_EQ(stored(whole, x, y), stored(by_column, x, y)) << c.name << " at " << x << "," << y;
    }
}

// Every pixel of two images within 2 a channel; the first few that are not
// reported.
void expect_same(const QImage& got, const QImage& want, const char* name) {
    // The count rises just for pixels that differ, because && evaluates it after the failed
    // comparison. From the fourth on nothing is printed, so a wrong fill gives three messages and
    // not 800. Both images must have 32-bit pixels, and got must be no smaller than want.
    int differing = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (!close(stored(got, x, y), stored(want, x, y)) && ++differing <= 3)
                ADD_FAILURE() << name << " at " << x << "," << y << ": " << std::hex << stored(got, x, y)
                              << " against " << stored(want, x, y);
}

ui::Quad quad(ui::Bounds bounds, ui::Hsla colour, float opacity = 1) {
    ui::Quad q;
    q.bounds = bounds;
    q.background = colour;
    q.opacity = opacity;
    return q;
}

TEST(SolidFill, FillsAsThePainterDoes) {
    struct Case {
        const char* name;
        std::function<void(ui::Scene&)> build;
    };
    // The builders below capture this by reference and run in the loop at the end of the test, so
    // it has to live until then.
    const ui::Quad ground = quad({{0, 0}, {40, 20}}, ui::rgb(0x203040));
    const Case cases[] = {
        {"opaque", [&](ui::Scene& s) { s.push(quad({{4, 3}, {10, 6}}, ui::rgb(0xe0c040))); }},
        {"translucent on opaque",
         [&](ui::Scene& s) {
             s.push(ground);
             s.push(quad({{4, 3}, {10, 6}}, ui::rgba(0x40a0ffa0)));
         }},
        {"half opacity on opaque",
         [&](ui::Scene& s) {
             s.push(ground);
             s.push(quad({{4, 3}, {10, 6}}, ui::rgb(0xff8000), 0.5f));
         }},
        {"translucent on transparent", [&](ui::Scene& s) { s.push(quad({{4, 3}, {10, 6}}, ui::rgba(0xff000080), 0.75f)); }},
        {"clip edges inside pixels",
         [&](ui::Scene& s) {
             s.push(ground);
             // The two clips meet in x 8.6 to 16.7 and y 2.5 to 9.99: the left edge comes from the
             // second, the other three from the first. The quad itself has no edge there.
             s.push(ui::ClipPush{{{5.3f, 2.5f}, {11.4f, 7.49f}}, {}});
             s.push(ui::ClipPush{{{8.6f, 0}, {30, 30}}, {}});
             s.push(quad({{0, 0}, {40, 20}}, ui::rgb(0x00ff80)));
             s.push(ui::ClipPop{});
             s.push(ui::ClipPop{});
         }},
        {"bounds inside pixels", [&](ui::Scene& s) { s.push(quad({{4.5f, 3.25f}, {10, 6.5f}}, ui::rgb(0xe0c040))); }},
        {"cells of a fractional width side by side",
         [&](ui::Scene& s) {
             s.push(ground);
             // The cells meet at about x 15.27 and 24.90, inside pixels 15 and 24, so two
             // neighbours have a share in the same column of pixels. A gap or a wrong blend at the
             // joint would show there.
             for (int i = 0; i < 3; ++i)
                 s.push(quad({{5.6328f + 9.63281f * float(i), 2}, {9.63281f, 13.4f}},
                             i == 1 ? ui::rgb(0xc08040) : ui::rgba(0xf0f0f0c0)));
         }},
        {"narrower than a pixel", [&](ui::Scene& s) { s.push(quad({{7.2f, 1.1f}, {0.4f, 0.7f}}, ui::rgb(0xffffff))); }},
        {"across two pixels and nothing between",
         [&](ui::Scene& s) {
             s.push(ground);
             // Spans x 7.5 to 8.3: half of pixel 7 and three tenths of pixel 8, with no fully
             // covered column. A fill made of two edge columns and a middle gets a middle of width
             // zero.
             s.push(quad({{7.5f, 2.25f}, {0.8f, 5}}, ui::rgb(0xffffff)));
         }},
        {"fractional inside a clip inside pixels",
         [&](ui::Scene& s) {
             s.push(ui::ClipPush{{{6.4f, 2.6f}, {10, 10}}, {}});
             s.push(quad({{5.75f, 1.5f}, {12.1f, 6.33f}}, ui::rgba(0x2080ffd0), 0.8f));
             s.push(ui::ClipPop{});
         }},
        {"under a rounded clip",
         [&](ui::Scene& s) {
             s.push(ui::ClipPush{{{2, 2}, {20, 12}}, ui::CornerRadii{4, 4, 4, 4}});
             s.push(quad({{0, 0}, {40, 20}}, ui::rgb(0x00ff80)));
             s.push(ui::ClipPop{});
         }},
        {"straight underline",
         [&](ui::Scene& s) {
             s.push(ground);
             ui::Underline u;
             u.origin = {3, 12};
             u.width = 20;
             u.thickness = 2;
             u.color = ui::rgb(0xffffff);
             u.opacity = 0.6f;
             s.push(u);
         }},
        {"hanging over the edges", [&](ui::Scene& s) { s.push(quad({{-5, -5}, {60, 8}}, ui::rgb(0x4080ff))); }},
    };
    for (const auto& c : cases) {
        ui::Scene s;
        s.viewport = {40, 20};
        s.scale_factor = 1;
        c.build(s);
        const QImage reference = painted(s, Path::Painter);
        expect_same(painted(s, Path::Direct), reference, c.name);
        expect_same(painted(s, Path::PainterComposed), reference, c.name);
    }
}

TEST(SolidFill, KeepsAnOpaqueImageOpaque) {
    ui::Scene s;
    s.viewport = {40, 20};
    s.scale_factor = 1;
    s.push(quad({{0, 0}, {40, 20}}, ui::rgb(0x203040)));
    s.push(quad({{4, 3}, {10, 6}}, ui::rgba(0xff000080)));
    const QImage direct = painted(s, Path::Direct, QImage::Format_RGB32);
    // painted() would give the painter an ARGB32 image, so the opaque reference is drawn here by
    // hand. It needs no fill() first, since the first quad covers its 40 by 20 pixels with an
    // opaque colour.
    QImage reference(40, 20, QImage::Format_RGB32);
    {
        QPainter painter(&reference);
        Canvas canvas(painter, 1);
        RasterCache cache;
        paint_scene(s, canvas, cache, nullptr);
    }
    expect_same(direct, reference.convertToFormat(QImage::Format_ARGB32_Premultiplied), "opaque image");
    EXPECT_EQ(stored(direct, 0, 0) >> 24, 0xffu);
    EXPECT_EQ(stored(direct, 6, 5) >> 24, 0xffu);
}

TEST(SolidFill, AFrameOfRectanglesAndTextBeginsNoPainter) {
    auto atlas = ramp_atlas();
    struct Case {
        const char* name;
        bool rounded;
        bool painting;
    };
    // The two scenes differ in the rounded box alone, so the box is what accounts for a different
    // painting().
    for (const Case c : {Case{"cells, text and a cursor", false, false}, Case{"and a rounded box", true, true}}) {
        auto s = scene_of(atlas);
        s.push(quad({{0, 0}, {40, 20}}, ui::rgb(0xffffff)));
        s.push(ui::ClipPush{{{0, 0}, {40, 20}}, {}});
        s.push(ramp_run(ui::rgb(0x000000), 1, 10, 5));
        s.push(quad({{16, 4}, {6, 10}}, ui::rgb(0xc08040)));
        s.push(ui::ClipPop{});
        if (c.rounded) {
            ui::Quad q = quad({{20, 2}, {10, 10}}, ui::rgb(0x00ff00));
            q.corner_radii = {3, 3, 3, 3};
            s.push(q);
        }
        QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
        Canvas canvas(image, QPoint(0, 0), 1);
        RasterCache cache;
        paint_scene(s, canvas, cache, nullptr);
        EXPECT_EQ(canvas.painting(), c.painting) << c.name;
        EXPECT_EQ(pixel(image, 18, 8), QColor(0xc0, 0x80, 0x40)) << c.name;
    }
}

TEST(SolidFill, ARoundedBorderedQuadShowsThroughAClipAsWhole) {
    // What a clip shows of a quad with rounded corners and a border is the
    // same whether or not the clip keeps clear of them; clear of them, no
    // painter is begun.
    ui::Quad q = quad({{0, 0}, {40, 20}}, ui::rgb(0x2040c0));
    q.corner_radii = ui::CornerRadii::all(6);
    q.border_widths = ui::EdgeWidths::all(2);
    q.border_color = ui::rgb(0xff0000);
    ui::Scene whole;
    whole.viewport = {40, 20};
    whole.scale_factor = 1;
    whole.push(q);
    const QImage reference = painted(whole, Path::Painter);
    struct Case {
        const char* name;
        QRect clip;
        bool painting;
    };
    // The first clip shows x 10 to 24 and y 5 to 12, clear of the 6-pixel corners and the 2-pixel
    // border, so what is left of the quad is a plain rectangle. The third starts in row 1, the
    // inner row of the top border.
    for (const Case c : {Case{"inside", {10, 5, 15, 8}, false}, Case{"over a corner", {0, 0, 8, 8}, true},
                         Case{"over the border", {20, 1, 6, 4}, true}}) {
        ui::Scene s;
        s.viewport = whole.viewport;
        s.scale_factor = 1;
        s.push(ui::ClipPush{{{float(c.clip.x()), float(c.clip.y())}, {float(c.clip.width()), float(c.clip.height())}}, {}});
        s.push(q);
        s.push(ui::ClipPop{});
        QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        bool painting = false;
        {
            Canvas canvas(image, QPoint(0, 0), 1);
            RasterCache cache;
            paint_scene(s, canvas, cache, nullptr);
            painting = canvas.painting();
        }
        EXPECT_EQ(painting, c.painting) << c.name;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                // The reference is the quad painted without a clip. Outside the clip the image
                // must still hold the zero it was filled with.
                const QRgb want = c.clip.contains(x, y) ? stored(reference, x, y) : 0;
                EXPECT_TRUE(close(stored(image, x, y), want))
                    << c.name << " at " << x << "," << y << ": " << std::hex << stored(image, x, y) << " against "
                    << want;
            }
    }
}

}  // namespace
}  // namespace lorv::qt
