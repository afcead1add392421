// What a frame repaints after the one before: only where primitives came,
// went or changed, within their clips; everything when the window's size
// or scale changed or what stayed was reordered.

#include "lorv_ui/scene_damage.hpp"

#include <gtest/gtest.h>

namespace lorv::ui {
namespace {

Quad box(float x, float y, float w, float h, Hsla colour) {
    Quad q;
    q.bounds = {{x, y}, {w, h}};
    q.background = Fill(colour);
    return q;
}

const Hsla kRed{0, 1, 0.5f, 1};
const Hsla kBlue{0.66f, 1, 0.5f, 1};

GlyphRun glyph_at(int x, int y, std::uint32_t tile_x) {
    GlyphRun g;
    g.origin = {float(x), float(y + 12)};
    g.color = kRed;
    text::GlyphQuad q;
    q.x = x;
    q.y = y;
    q.tile.x = int(tile_x);
    q.tile.width = 8;
    q.tile.height = 14;
    g.glyphs.push_back(q);
    return g;
}

Scene scene_of(std::vector<Primitive> prims, Size viewport = {800, 480}, float scale = 1) {
    Scene s;
    s.viewport = viewport;
    s.scale_factor = scale;
    for (auto& p : prims) s.push(std::move(p));
    return s;
}

TEST(SceneDamage, TheFirstFrameAndANewSizeOrScaleRepaintEverything) {
    SceneDamage d;
    EXPECT_TRUE(d.update(scene_of({box(0, 0, 800, 480, kBlue)})).full);
    EXPECT_FALSE(d.update(scene_of({box(0, 0, 800, 480, kBlue)})).full);
    EXPECT_TRUE(d.update(scene_of({box(0, 0, 800, 480, kBlue)}, {640, 480})).full);
    EXPECT_TRUE(d.update(scene_of({box(0, 0, 800, 480, kBlue)}, {640, 480}, 2)).full);
    d.reset();
    EXPECT_TRUE(d.update(scene_of({box(0, 0, 800, 480, kBlue)}, {640, 480}, 2)).full);
}

TEST(SceneDamage, AnUnchangedFrameRepaintsNothing) {
    SceneDamage d;
    d.update(scene_of({box(0, 0, 800, 480, kBlue), glyph_at(10, 10, 0)}));
    auto r = d.update(scene_of({box(0, 0, 800, 480, kBlue), glyph_at(10, 10, 0)}));
    EXPECT_FALSE(r.full);
    EXPECT_TRUE(r.area.empty());
}

TEST(SceneDamage, ANewGlyphAndAMovedCursorRepaintOnlyTheirCells) {
    SceneDamage d;
    d.update(scene_of({box(0, 0, 800, 480, kBlue), glyph_at(10, 10, 0), box(18, 10, 8, 16, kRed)}));
    // The echo: a second glyph where the cursor was, the cursor one cell on.
    auto r = d.update(scene_of({box(0, 0, 800, 480, kBlue), glyph_at(10, 10, 0), glyph_at(18, 10, 8),
                                box(26, 10, 8, 16, kRed)}));
    ASSERT_FALSE(r.full);
    EXPECT_LE(r.area.left(), 18);
    EXPECT_GE(r.area.right(), 34);
    EXPECT_LE(r.area.top(), 10);
    EXPECT_GE(r.area.bottom(), 26);
    // A couple of pixels of antialiasing around, nothing more.
    EXPECT_LT(r.area.size.width, 30);
    EXPECT_LT(r.area.size.height, 30);
}

TEST(SceneDamage, AChangedClipRepaintsWhatItHolds) {
    SceneDamage d;
    auto framed = [](float clip_width) {
        return scene_of({ClipPush{{{100, 100}, {clip_width, 50}}, {}}, box(100, 100, 200, 50, kRed), ClipPop{}});
    };
    d.update(framed(100));
    auto r = d.update(framed(150));
    ASSERT_FALSE(r.full);
    EXPECT_LE(r.area.left(), 100);
    EXPECT_GE(r.area.right(), 250);
    // The damage of a clipped primitive stays inside its clip.
    EXPECT_LE(r.area.right(), 252);
}

TEST(SceneDamage, PrimitivesThatStayButChangeOrderRepaintEverything) {
    SceneDamage d;
    d.update(scene_of({box(0, 0, 100, 100, kRed), box(50, 50, 100, 100, kBlue)}));
    EXPECT_TRUE(d.update(scene_of({box(50, 50, 100, 100, kBlue), box(0, 0, 100, 100, kRed)})).full);
}

TEST(SceneDamage, RepeatedPrimitivesAreCountedNotJustSeen) {
    SceneDamage d;
    d.update(scene_of({glyph_at(10, 10, 0), glyph_at(10, 10, 0)}));
    // One of two identical primitives went: its area is damage.
    auto r = d.update(scene_of({glyph_at(10, 10, 0)}));
    ASSERT_FALSE(r.full);
    EXPECT_FALSE(r.area.empty());
}

}  // namespace
}  // namespace lorv::ui
