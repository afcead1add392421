// Box-drawing, block and separator shapes from the cell geometry, on the
// device-pixel grid.

#include "lorv_app/terminal/grid/boxdraw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace bd = lorv_app::terminal::grid;
using lorv::ui::Bounds;

// Paths and shades are dropped, so the result's size is the number of rects, not of inks. When the
// glyph is unknown, the expectation records the failure and the list comes back empty, which lets
// the caller's size check end the test before it indexes anything.
std::vector<Bounds> rects(char32_t c, Bounds cell, float scale) {
    std::vector<Bounds> out;
    auto ink = bd::glyph(c, cell, scale);
    EXPECT_TRUE(ink);
    if (!ink) return out;
    for (const auto& i : *ink)
        if (const auto* r = std::get_if<bd::Rect>(&i)) out.push_back(r->bounds);
    return out;
}

// Each array is x, y, width, height, in the cell's own pixels rather than device pixels.
std::vector<Bounds> b(std::initializer_list<std::array<float, 4>> list) {
    std::vector<Bounds> out;
    for (const auto& r : list) out.push_back({{r[0], r[1]}, {r[2], r[3]}});
    return out;
}

TEST(BoxDraw, StrokesSitOnDevicePixels) {
    struct Case {
        char32_t c;
        Bounds cell;
        float scale;
        std::vector<Bounds> want;
    };
    const Bounds c10x20{{0, 0}, {10, 20}};
    // At scale 2 the plain line on a 10 wide cell is two strokes, 0 to 6 and 4 to 10, which share
    // the 2 pixel square in the centre; the heavy one is 4 thick, so its strokes run 0 to 7 and 3
    // to 10. For the full block at a fractional origin the edges are rounded, not the size: left
    // 3.5 stays, right 11.9 becomes 12, so the width is 8.5; top 7.25 becomes 7.5 and bottom 24.25
    // becomes 24.5.
    const std::vector<Case> cases{
        {0x2500, c10x20, 2, b({{0, 9, 6, 2}, {4, 9, 6, 2}})},
        {0x253C, c10x20, 2, b({{4, 0, 2, 11}, {4, 9, 2, 11}, {0, 9, 6, 2}, {4, 9, 6, 2}})},
        {0x2550, c10x20, 2, b({{0, 6, 10, 2}, {0, 12, 10, 2}})},
        {0x2504, c10x20, 2, b({{0.5f, 9, 2.5f, 2}, {4, 9, 2, 2}, {7, 9, 2.5f, 2}})},
        {0x2589, c10x20, 2, b({{0, 0, 9, 20}})},
        {0x2501, c10x20, 2, b({{0, 8, 7, 4}, {3, 8, 7, 4}})},
        {0x2500, {{0, 0}, {7, 16}}, 1, b({{0, 8, 4, 1}, {3, 8, 4, 1}})},
        {0x2588, {{3.5f, 7.25f}, {8.4f, 17}}, 2, b({{3.5f, 7.5f, 8.5f, 17}})},
        {0x259A, c10x20, 1, b({{0, 0, 5, 10}, {5, 10, 5, 10}})},
    };
    for (const auto& c : cases) {
        auto got = rects(c.c, c.cell, c.scale);
        // Has to stop the test on a mismatch, since the loop below indexes the wanted list with
        // positions of the drawn one.
        ASSERT_EQ(got.size(), c.want.size()) << std::hex << std::uint32_t(c.c);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].origin.x, c.want[i].origin.x) << std::hex << std::uint32_t(c.c) << " #" << i;
            EXPECT_FLOAT_EQ(got[i].origin.y, c.want[i].origin.y) << std::hex << std::uint32_t(c.c) << " #" << i;
            EXPECT_FLOAT_EQ(got[i].size.width, c.want[i].size.width) << std::hex << std::uint32_t(c.c) << " #" << i;
            EXPECT_FLOAT_EQ(got[i].size.height, c.want[i].size.height) << std::hex << std::uint32_t(c.c) << " #" << i;
        }
    }
}

TEST(BoxDraw, ARoundedCornerIsTwoStubsAndARing) {
    auto ink = bd::glyph(0x256D, {{0, 0}, {40, 80}}, 1);
    ASSERT_TRUE(ink);
    ASSERT_EQ(ink->size(), 3u);
    // The strokes are 6 thick and centred on x 20 and y 40. The ring ends at y 60 and x 40, and
    // each stub starts one pixel inside it, at 59 and 39, so no gap shows at the joints.
    const auto v = std::get<bd::Rect>((*ink)[0]).bounds, h = std::get<bd::Rect>((*ink)[1]).bounds;
    EXPECT_EQ(v, (Bounds{{17, 59}, {6, 21}}));
    EXPECT_EQ(h, (Bounds{{39, 37}, {1, 6}}));
    const auto& path = std::get<bd::Path>((*ink)[2]);
    float lo = 1e9, hi = 0;
    for (const auto& cmd : path.commands) {
        // Only the end points of the other commands are measured, as distances from the ring's
        // centre (40, 60). The centre line has radius 20, so half the stroke either way gives 17
        // and 23.
        if (cmd.kind == lorv::ui::PathCommand::Kind::QuadTo) continue;
        const float r = std::hypot(cmd.to.x - 40, cmd.to.y - 60);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_NEAR(lo, 17, 1e-3);
    EXPECT_NEAR(hi, 23, 1e-3);
}

TEST(BoxDraw, ShadesAndScalesOutOfRange) {
    auto ink = bd::glyph(0x2592, {{0, 0}, {10, 20}}, 1);
    ASSERT_TRUE(ink);
    EXPECT_FLOAT_EQ(std::get<bd::Shade>(ink->front()).factor, 0.5f);
    // Scale 0 or not a number acts as 0.1: one device pixel is 10 pixels.
    for (float s : {0.f, std::numeric_limits<float>::quiet_NaN()}) {
        auto r = rects(0x2500, {{0, 0}, {10, 20}}, s);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_FLOAT_EQ(r[0].size.height, 10);
    }
    // The last of these is a separator: glyph turns it down because separator draws it.
    for (char32_t c : {char32_t(0x25A0), char32_t(0x2800), char32_t(0xE0B0)}) EXPECT_FALSE(bd::glyph(c, {{0, 0}, {10, 20}}, 1));
}

TEST(BoxDraw, SeparatorsFillTheSeamColumnOnlyWhenOpaque) {
    // At scale 2 the left edge 10.25 falls in the middle of the device column from 10 to 10.5, and
    // the right edge 18.25 in the middle of the one from 18 to 18.5. Those half-covered columns
    // are the seams the rects fill.
    const Bounds cell{{10.25f, 0}, {8, 16}};
    auto opaque = bd::separator(0xE0B0, cell, 2, 1);
    ASSERT_EQ(opaque.size(), 2u);
    EXPECT_EQ(std::get<bd::Rect>(opaque[0]).bounds, (Bounds{{10, 0}, {0.5f, 16}}));
    EXPECT_TRUE(std::holds_alternative<bd::Path>(opaque[1]));
    // At alpha 0.5 the rect is left out and one ink remains; two translucent layers over the same
    // column would blend twice.
    EXPECT_EQ(bd::separator(0xE0B0, cell, 2, 0.5f).size(), 1u);
    auto right = bd::separator(0xE0B2, cell, 2, 1);
    EXPECT_EQ(std::get<bd::Rect>(right[0]).bounds, (Bounds{{18, 0}, {0.5f, 16}}));
    EXPECT_TRUE(bd::is_separator(0xE0B4));
    EXPECT_FALSE(bd::is_separator(0xE0B1));
}

}  // namespace
