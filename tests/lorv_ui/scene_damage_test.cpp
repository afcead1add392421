// What a frame repaints after the one before: only where primitives came,
// went or changed, within their clips; everything when the window's size
// or scale changed or what stayed was reordered.

#include "lorv_ui/scene_damage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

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

// A line of glyphs 8 pixels apart from x = 10, one tile per character.
GlyphRun line_of(std::string_view text, Hsla colour = kRed, float origin_x = 10) {
    GlyphRun g;
    g.origin = {origin_x, 22};
    g.color = colour;
    for (std::size_t i = 0; i < text.size(); ++i) {
        text::GlyphQuad q;
        q.x = int(origin_x) + 8 * int(i);
        q.y = 10;
        q.tile.x = 8 * int(static_cast<unsigned char>(text[i]) - 'a');
        q.tile.width = 8;
        q.tile.height = 14;
        g.glyphs.push_back(q);
    }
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

TEST(SceneDamage, ALineThatChangedRepaintsOnlyTheGlyphsThatDiffer) {
    struct Case {
        const char* name;
        std::string_view before, now;
        float left, right;  // glyph columns that changed: x from, x to
    };
    const Case cases[] = {
        {"a key typed at the end", "abcabc", "abcabca", 58, 66},
        {"a glyph changed inside", "abcabc", "abbabc", 26, 34},
        {"the last glyph erased", "abcabc", "abcab", 50, 58},
        {"two glyphs apart", "abcabc", "bbcabb", 10, 58},
    };
    for (const auto& c : cases) {
        SceneDamage d;
        d.update(scene_of({box(0, 0, 800, 480, kBlue), line_of(c.before)}));
        auto r = d.update(scene_of({box(0, 0, 800, 480, kBlue), line_of(c.now)}));
        ASSERT_FALSE(r.full) << c.name;
        EXPECT_LE(r.area.left(), c.left) << c.name;
        EXPECT_GE(r.area.right(), c.right) << c.name;
        // The bleed around the changed glyphs, not the line.
        EXPECT_GE(r.area.left(), c.left - 3) << c.name;
        EXPECT_LE(r.area.right(), c.right + 3) << c.name;
    }
}

TEST(SceneDamage, ALineUnderAClipThatGrowsWithItRepaintsOnlyTheNewGlyph) {
    // Each piece of a line is clipped to its cells, so typing widens the clip.
    auto clipped = [](std::string_view text, float width) {
        return scene_of({box(0, 0, 800, 480, kBlue), ClipPush{{{10, 10}, {width, 16}}, {}}, line_of(text), ClipPop{}});
    };
    SceneDamage d;
    d.update(clipped("abc", 24));
    auto r = d.update(clipped("abca", 32));
    ASSERT_FALSE(r.full);
    EXPECT_LE(r.area.left(), 34);
    EXPECT_GE(r.area.right(), 42);
    EXPECT_GE(r.area.left(), 31);
    // Narrowed past the last glyph: that glyph, cut away, is damage.
    r = d.update(clipped("abca", 28));
    ASSERT_FALSE(r.full);
    EXPECT_LE(r.area.left(), 36);
    EXPECT_GE(r.area.right(), 38);
    EXPECT_GE(r.area.left(), 31);
}

TEST(SceneDamage, ALineThatMovedOrChangedColourRepaintsWhole) {
    for (const auto& now : {line_of("abcabc", kBlue), line_of("abcabc", kRed, 12)}) {
        SceneDamage d;
        d.update(scene_of({line_of("abcabc")}));
        auto r = d.update(scene_of({now}));
        ASSERT_FALSE(r.full);
        EXPECT_LE(r.area.left(), 10);
        EXPECT_GE(r.area.right(), 58);
    }
}

TEST(SceneDamage, AChangedLineThatSwappedPlacesWithWhatOverlapsItRepaintsEverything) {
    SceneDamage d;
    d.update(scene_of({box(0, 0, 100, 40, kBlue), line_of("abc")}));
    // Drawn under the box now: its unchanged glyphs are hidden.
    EXPECT_TRUE(d.update(scene_of({line_of("abca"), box(0, 0, 100, 40, kBlue)})).full);
}

// Whether one of `areas` holds a changed primitive's area, as the damage
// dilates it for antialiasing within the window.
bool held_by_one(const std::vector<Bounds>& areas, const Bounds& b) {
    const Bounds need = b.dilate(1.9f).intersect({{0, 0}, {800, 480}});
    for (const Bounds& a : areas)
        if (a.left() <= need.left() && a.top() <= need.top() && a.right() >= need.right() && a.bottom() >= need.bottom())
            return true;
    return false;
}

TEST(SceneDamage, ChangesFarApartStayApartAndNearOnesJoin) {
    struct Case {
        const char* name;
        std::vector<Bounds> changed;
        std::size_t areas;
    };
    const Case cases[] = {
        // A search field's new letter and the note across the window.
        {"two far apart", {{{90, 60}, {9, 16}}, {{560, 40}, {10, 14}}}, 2},
        // A line's glyphs, each next to the last, are one area.
        {"a line", {{{10, 10}, {8, 14}}, {{18, 10}, {8, 14}}, {{26, 10}, {8, 14}}, {{34, 10}, {8, 14}}}, 1},
        // More changes apart than areas: the closest are joined.
        {"six corners and edges",
         {{{0, 0}, {8, 8}}, {{790, 0}, {8, 8}}, {{0, 470}, {8, 8}}, {{790, 470}, {8, 8}}, {{400, 0}, {8, 8}}, {{400, 470}, {8, 8}}},
         SceneDamage::kMaxAreas},
    };
    for (const auto& c : cases) {
        std::vector<Primitive> before{box(0, 0, 800, 480, kBlue)}, now{box(0, 0, 800, 480, kBlue)};
        for (const Bounds& b : c.changed) now.push_back(box(b.origin.x, b.origin.y, b.size.width, b.size.height, kRed));
        SceneDamage d;
        d.update(scene_of(before));
        const auto r = d.update(scene_of(now));
        ASSERT_FALSE(r.full) << c.name;
        EXPECT_EQ(r.areas.size(), c.areas) << c.name;
        Bounds all = r.areas.front();
        for (const Bounds& a : r.areas) all = all.union_with(a);
        EXPECT_EQ(all, r.area) << c.name;
        for (const Bounds& b : c.changed) EXPECT_TRUE(held_by_one(r.areas, b)) << c.name;
    }
    // The two far apart: neither area reaches the other's side of the window.
    SceneDamage d;
    d.update(scene_of({box(0, 0, 800, 480, kBlue)}));
    const auto r = d.update(scene_of({box(0, 0, 800, 480, kBlue), box(90, 60, 9, 16, kRed), box(560, 40, 10, 14, kRed)}));
    ASSERT_EQ(r.areas.size(), 2u);
    for (const Bounds& a : r.areas) EXPECT_LT(a.size.width, 20);
}

// The damage keeps its working tables from frame to frame: frames of any
// size, one after another, give what a damage that saw only the frame
// before gives (many repeated primitives, then few, then many).
TEST(SceneDamage, ALongRunOfFramesOfEverySizeGivesWhatTheFrameBeforeAloneGives) {
    auto frame = [](int n, int seed) {
        std::vector<Primitive> prims;
        for (int i = 0; i < n; ++i) {
            const int k = (i * 7 + seed) % 13;
            prims.push_back(box(float(8 * (i % 90)), float(12 * (i / 90)), 8, 12, k % 2 ? kRed : kBlue));
            if (k == 3) prims.push_back(line_of("abcabc", kRed, float(i % 40)));
        }
        return scene_of(std::move(prims));
    };
    const std::vector<std::pair<int, int>> steps{{5, 0}, {3000, 1}, {3000, 2}, {40, 3}, {2, 4}, {2500, 5}, {1, 6}, {600, 7}, {600, 7}, {0, 8}};
    SceneDamage kept;
    std::optional<Scene> before;
    for (const auto& [n, seed] : steps) {
        const Scene now = frame(n, seed);
        const auto a = kept.update(now);
        if (before) {
            SceneDamage fresh;
            fresh.update(*before);
            const auto b = fresh.update(now);
            EXPECT_EQ(a.full, b.full) << n << " " << seed;
            EXPECT_EQ(a.area, b.area) << n << " " << seed;
            EXPECT_EQ(a.areas, b.areas) << n << " " << seed;
        }
        before = now;
    }
}

}  // namespace
}  // namespace lorv::ui
