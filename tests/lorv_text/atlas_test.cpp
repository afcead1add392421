/*
 * Checks how glyphs become tiles at two levels: the first tests go through TextSystem, which
 * shapes text, picks a font and fills its own atlas, while the last ones drive GlyphAtlas directly
 * with made-up bitmaps, so that growth and reuse can be forced. Tiles are keyed by font, glyph id,
 * size and subpixel variant. Every test builds its own TextSystem or GlyphAtlas, because glyph
 * counts, memory and generations are compared exactly and tiles left by another test would upset
 * them.
 */
#include <gtest/gtest.h>

#include "lorv_text/glyph_atlas.hpp"
#include "text_fixture.hpp"

namespace {

using namespace lorv::text;
using lorv_text_testing::terminal_font;
using lorv_text_testing::tile_pixels;

// A glyph id has meaning only within its font, and shaping may pick a fallback font for the text,
// so the two travel together.
struct Glyph {
    FontId font;
    std::uint32_t glyph;
};

// Takes the first glyph of the first run and drops the rest, so the text should be a single glyph.
// The shaping size of 16 does not bind the tile: callers put their own size in the key.
Glyph glyph_of(TextSystem& ts, std::string_view text) {
    const auto line = ts.shape(text, terminal_font(), 16);
    return {line->runs.at(0).font, line->runs.at(0).glyphs.at(0).glyph};
}

TEST(Atlas, OutlineGlyphsAreCoverageAndCached) {
    TextSystem ts;
    const auto a = glyph_of(ts, "A");
    const auto tile = ts.glyph_tile({a.font, a.glyph, 16, 0});
    ASSERT_TRUE(tile.has_value());
    EXPECT_FALSE(tile->colour);
    const auto* tex = ts.atlas().texture(tile->texture);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->format, AtlasFormat::Coverage8);
    EXPECT_GT(tile->height, 8);
    EXPECT_GT(tile->top, 8);  // an "A" stands on the baseline
    const auto px = tile_pixels(ts.atlas(), *tile);
    EXPECT_GT(*std::max_element(px.begin(), px.end()), 200);

    // The generation rises when the texture's pixels change, so the same number after a second
    // request shows that the tile was found and not drawn again.
    const auto generation = tex->generation;
    const auto again = ts.glyph_tile({a.font, a.glyph, 16, 0});
    EXPECT_EQ(again->x, tile->x);
    EXPECT_EQ(again->y, tile->y);
    EXPECT_EQ(tex->generation, generation);
    EXPECT_EQ(ts.atlas().glyph_count(), 1u);

    const auto b = glyph_of(ts, "B");
    ASSERT_TRUE(ts.glyph_tile({b.font, b.glyph, 16, 0}));
    // B must land in the same texture as A, or this generation would not rise. The texture is
    // looked up afresh here, not read through tex.
    EXPECT_GT(ts.atlas().texture(tile->texture)->generation, generation);
}

TEST(Atlas, BlankGlyphsHaveNoTile) {
    TextSystem ts;
    const auto space = glyph_of(ts, " ");
    EXPECT_FALSE(ts.glyph_tile({space.font, space.glyph, 16, 0}).has_value());
    EXPECT_EQ(ts.atlas().memory_bytes(), 0u);
    // An unknown font and a size of 0 give the same empty answer as a blank glyph.
    EXPECT_FALSE(ts.glyph_tile({FontId{123456}, 1, 16, 0}).has_value());
    const auto a = glyph_of(ts, "A");
    EXPECT_FALSE(ts.glyph_tile({a.font, a.glyph, 0, 0}).has_value());
}

TEST(Atlas, EmojiArePremultipliedColourTilesOfTheRequestedSize) {
    TextSystem ts;
    const auto e = glyph_of(ts, "\U0001F600");
    const auto tile = ts.glyph_tile({e.font, e.glyph, 16, 0});
    ASSERT_TRUE(tile.has_value());
    EXPECT_TRUE(tile->colour);
    const auto* tex = ts.atlas().texture(tile->texture);
    EXPECT_EQ(tex->format, AtlasFormat::PremultipliedRgba8);
    // Scaled from the bitmap strike to about the font size.
    EXPECT_GE(tile->width, 16);
    EXPECT_LE(tile->width, 24);
    const auto px = tile_pixels(ts.atlas(), *tile);
    int opaque_yellowish = 0;
    // Four bytes a pixel with alpha last. Premultiplied channels cannot exceed alpha: 200 at alpha
    // 128 would break the rule.
    for (std::size_t i = 0; i < px.size(); i += 4) {
        EXPECT_LE(px[i], px[i + 3]);
        EXPECT_LE(px[i + 1], px[i + 3]);
        EXPECT_LE(px[i + 2], px[i + 3]);
        if (px[i + 3] > 250 && px[i] > 200 && px[i + 1] > 120 && px[i + 2] < 100) ++opaque_yellowish;
    }
    EXPECT_GT(opaque_yellowish, 20);  // the face is yellow
}

TEST(Atlas, SubpixelVariantsAreRasterisedApart) {
    TextSystem ts;
    const auto l = glyph_of(ts, "l");
    const auto t0 = ts.glyph_tile({l.font, l.glyph, 16, 0});
    const auto t2 = ts.glyph_tile({l.font, l.glyph, 16, 2});
    // The same glyph at variants 0 and 2 must differ in its pixels and count twice in the atlas,
    // so neither is served for the other.
    ASSERT_TRUE(t0 && t2);
    EXPECT_NE(tile_pixels(ts.atlas(), *t0), tile_pixels(ts.atlas(), *t2));
    EXPECT_EQ(ts.atlas().glyph_count(), 2u);
}

TEST(Atlas, PlacesTheGlyphsOfALine) {
    TextSystem ts;
    const auto line = ts.shape("Hi \u4e2d\U0001F600", terminal_font(), 16);
    std::vector<GlyphQuad> quads;
    ts.place_glyphs(*line, 10.25f, 20, 2, quads);
    ASSERT_EQ(quads.size(), 4u);  // the space has no ink
    for (std::size_t k = 1; k < quads.size(); ++k) EXPECT_GT(quads[k].x, quads[k - 1].x);
    EXPECT_FALSE(quads[0].tile.colour);
    EXPECT_TRUE(quads[3].tile.colour);
    EXPECT_EQ(quads[3].run, 2u);
    EXPECT_EQ(quads[2].run, 1u);
    // At scale 2 the H starts near device x 20.5 and stands on device row 40.
    EXPECT_NEAR(quads[0].x, 20.5 + quads[0].tile.left, 1.0);
    // top counts rows up from the baseline to the top of the tile, so adding it to y gives the
    // baseline back: 20 * 2 = 40.
    EXPECT_EQ(quads[0].y + quads[0].tile.top, 40);
    // Placing again reuses the tiles.
    const auto count = ts.atlas().glyph_count();
    quads.clear();
    ts.place_glyphs(*line, 10.25f, 20, 2, quads);
    EXPECT_EQ(ts.atlas().glyph_count(), count);
}

GlyphBitmap block(int w, int h, std::uint8_t value) {
    GlyphBitmap b;
    b.width = w;
    b.height = h;
    // One byte a pixel, as Coverage8 has it. The cast comes first, so the product is computed in
    // size_t and not in int.
    b.pixels.assign(static_cast<std::size_t>(w) * h, value);
    return b;
}

TEST(GlyphAtlas, GrowsTexturesWithoutMovingTiles) {
    GlyphAtlas atlas;
    EXPECT_FALSE(atlas.insert({FontId{0}, 1, 16, 0}, nullptr).has_value());  // no bitmap: no ink
    // find has three answers: null for a glyph not stored, an entry without a tile for one known
    // to have no ink, and an entry with a tile.
    ASSERT_NE(atlas.find({FontId{0}, 1, 16, 0}), nullptr);
    auto b = block(30, 40, 9);
    const auto t1 = atlas.insert({FontId{0}, 2, 16, 0}, &b);
    ASSERT_TRUE(t1);
    const auto* tex = atlas.texture(t1->texture);
    EXPECT_EQ(tex->height, GlyphAtlas::kInitialHeight);
    // With the tile above this makes 298 tiles. A texture 1024 wide takes at most 34 of them side
    // by side, so they need at least 9 rows of 40, or 360 pixels in height.
    for (std::uint32_t g = 3; g < 300; ++g) ASSERT_TRUE(atlas.insert({FontId{0}, g, 16, 0}, &b));
    EXPECT_GT(atlas.texture(t1->texture)->height, GlyphAtlas::kInitialHeight);
    // Growth changes the height and keeps the width, so the offset y * 1024 + x still finds the
    // old pixel.
    EXPECT_EQ(atlas.texture(t1->texture)->pixels[static_cast<std::size_t>(t1->y) * 1024 + t1->x], 9);
    EXPECT_EQ(atlas.find({FontId{0}, 2, 16, 0})->value().y, t1->y);
}

TEST(GlyphAtlas, ReusesTheTextureUsedLongestAgoOnlyBetweenFrames) {
    GlyphAtlas atlas;
    // A tile of this size takes a texture to itself, so tiles and textures can be counted against
    // each other.
    auto big = block(1000, 1000, 1);
    std::vector<AtlasTile> tiles;
    for (std::uint32_t g = 0; g < GlyphAtlas::kTexturesPerFormat + 1; ++g)
        tiles.push_back(*atlas.insert({FontId{0}, g, 100, 0}, &big));
    // All used in this frame: the atlas grew past its budget instead.
    EXPECT_EQ(atlas.texture_count(), GlyphAtlas::kTexturesPerFormat + 1);

    // A new frame ends the hold of the tiles used so far, and each find marks its texture as used
    // again. Glyph 0 is not looked up, which leaves its texture as the only one free for reuse.
    atlas.begin_frame();
    for (std::uint32_t g = 1; g < GlyphAtlas::kTexturesPerFormat + 1; ++g) atlas.find({FontId{0}, g, 100, 0});
    const auto generation = atlas.texture(tiles[0].texture)->generation;
    const auto fresh = atlas.insert({FontId{0}, 99, 100, 0}, &big);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->texture, tiles[0].texture);  // the one not used this frame
    EXPECT_EQ(atlas.texture_count(), GlyphAtlas::kTexturesPerFormat + 1);
    EXPECT_EQ(atlas.find({FontId{0}, 0, 100, 0}), nullptr);  // its glyph is forgotten
    EXPECT_GT(atlas.texture(tiles[0].texture)->generation, generation);
}

TEST(GlyphAtlas, RefusesTilesLargerThanATexture) {
    GlyphAtlas atlas;
    // Too wide for a texture of 1024, though 10 rows would fit. insert answers as it does for a
    // blank glyph; only find tells the two apart.
    auto huge = block(2000, 10, 1);
    EXPECT_FALSE(atlas.insert({FontId{0}, 1, 500, 0}, &huge).has_value());
    EXPECT_EQ(atlas.find({FontId{0}, 1, 500, 0}), nullptr);  // not remembered as blank
}

}  // namespace
