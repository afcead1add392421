// Glyphs rasterised on several threads, ahead of the paint, must be the very
// bitmaps the paint would have made itself, one glyph at a time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lorv_text/embedded_fonts.hpp"
#include "lorv_text/font_db.hpp"
#include "lorv_text/raster_crew.hpp"
#include "lorv_text/rasterizer.hpp"
#include "text_fixture.hpp"

namespace {

using namespace lorv::text;
using lorv_text_testing::terminal_font;
using lorv_text_testing::tile_pixels;

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// `count` ideographs from `first`, every seventh, as the CJK benchmark's
// lines run.
std::string ideographs(char32_t first, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += utf8(first + static_cast<char32_t>(i * 7));
    return s;
}

struct Placed {
    int x, y, width, height, left, top;
    bool colour;
    std::vector<std::uint8_t> pixels;
    bool operator==(const Placed&) const = default;
};

std::vector<Placed> placed(TextSystem& ts, const ShapedLine& line, float x, float baseline, float scale) {
    std::vector<GlyphQuad> quads;
    ts.place_glyphs(line, x, baseline, scale, quads);
    std::vector<Placed> out;
    for (const auto& q : quads)
        out.push_back({q.x, q.y, q.tile.width, q.tile.height, q.tile.left, q.tile.top, q.tile.colour,
                       tile_pixels(ts.atlas(), q.tile)});
    return out;
}

void register_fonts(TextSystem& ts) {
    for (const auto& f : embedded_terminal_fonts()) ts.register_static_font_deferred(f.family, f.data);
}

// Lines of a screen, each placed at a few origins and scales (so with every
// subpixel variant): the text system that names them ahead and rasterises
// them at once must place the same tiles with the same pixels as one that
// rasterises each glyph as it places it, and place them without
// rasterising anything more.
TEST(RasterAhead, GlyphsRasterisedAheadAreThoseRasterisedInPlace) {
    TextSystem ahead, in_place;
    register_fonts(ahead);
    register_fonts(in_place);
    Font bold = terminal_font();
    bold.weight = kWeightBold;
    Font slanted = terminal_font();
    slanted.style = FontStyle::Italic;
    const struct {
        const char* what;
        std::string text;
        Font font;
    } lines[] = {
        {"ideographs", ideographs(0x4E00, 40), terminal_font()},
        {"ideographs, bold", ideographs(0x5E00, 40), bold},
        {"ideographs, italic", ideographs(0x6E00, 40), slanted},
        {"kana and hangul", "\u3042\u3044\u3046\u30a2\u30a4\u30a6\uac00\uac01\uac02\ud55c\uae00", terminal_font()},
        {"latin and ideographs", "Hello \u4e16\u754c, wide \u5b57 and narrow", terminal_font()},
        {"emoji among text", "ok \U0001F600\U0001F680\U0001F44D\u2764 done \u4e2d", terminal_font()},
        {"few glyphs", "\u4e00\u4e01", terminal_font()},
    };
    const struct {
        float x, scale;
    } origins[] = {{0, 1}, {10.25f, 1}, {3.5f, 1}, {7.8f, 2}, {0.6f, 1.25f}};
    for (const auto& l : lines) {
        const auto a = ahead.shape(l.text, l.font, 16, 19.25f);
        const auto b = in_place.shape(l.text, l.font, 16, 19.25f);
        for (const auto& o : origins) {
            SCOPED_TRACE(std::string(l.what) + " at " + std::to_string(o.x) + " scale " + std::to_string(o.scale));
            ahead.queue_glyphs(*a, o.x, 20, o.scale);
            ahead.queue_glyphs(*a, o.x, 20, o.scale);  // named twice: rasterised once
            ahead.rasterize_queued();
            const auto count = ahead.atlas().glyph_count();
            const auto got = placed(ahead, *a, o.x, 20, o.scale);
            EXPECT_EQ(ahead.atlas().glyph_count(), count) << "placing rasterised what was named ahead";
            const auto want = placed(in_place, *b, o.x, 20, o.scale);
            ASSERT_FALSE(want.empty());
            EXPECT_TRUE(got == want);
        }
    }
}

// Many frames in a row, each with a screen of glyphs new to the atlas: every
// batch is complete when rasterize_queued returns (the helpers' batches never
// mix), and nothing is left queued between frames.
TEST(RasterAhead, FrameAfterFrameOfNewGlyphs) {
    TextSystem ahead, in_place;
    register_fonts(ahead);
    register_fonts(in_place);
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ahead.begin_frame();
        in_place.begin_frame();
        const std::string text = ideographs(0x4E00 + static_cast<char32_t>(frame) * 300, 3 + frame % 40);
        const auto a = ahead.shape(text, terminal_font(), 16, 19.25f);
        const auto b = in_place.shape(text, terminal_font(), 16, 19.25f);
        const float x = 0.25f * static_cast<float>(frame % 4);
        ahead.queue_glyphs(*a, x, 20, 1);
        ahead.rasterize_queued();
        const auto count = ahead.atlas().glyph_count();
        EXPECT_TRUE(placed(ahead, *a, x, 20, 1) == placed(in_place, *b, x, 20, 1));
        EXPECT_EQ(ahead.atlas().glyph_count(), count);
    }
    ahead.rasterize_queued();  // an empty queue is nothing to do
}

// The crew itself, with and without helpers, against one thread's
// rasteriser: outlines at several sizes and subpixel offsets, the synthetic
// bold and slant of a face, a glyph without ink, a colour bitmap.
TEST(RasterCrew, GivesTheBitmapsOfOneThread) {
    FontDatabase db;
    for (const auto& f : embedded_terminal_fonts()) db.add_deferred(f.family, f.data);
    const auto hack = db.find("Hack", kWeightNormal, false);
    ASSERT_TRUE(hack);
    std::vector<Face> faces{db.face(*hack), db.face(*hack), db.face(*hack)};
    faces[1].synthetic_bold = true;
    faces[2].synthetic_italic = true;
    if (const auto cjk = db.find_for_char(0x4E2D)) faces.push_back(db.face(*cjk));
    if (const auto emoji = db.find_for_char(0x1F600)) faces.push_back(db.face(*emoji));
    std::vector<RasterJob> jobs;
    for (const Face& face : faces)
        for (const char32_t c : {U'A', U'g', U' ', U'\u4E2D', U'\u6587', U'\U0001F600'}) {
            const auto glyph = face.data->glyph(c);
            if (!glyph) continue;
            for (const float size : {16.0f, 13.5f, 32.0f})
                for (std::uint8_t v = 0; v < kSubpixelVariants; ++v) jobs.push_back({face, *glyph, size, v});
        }
    ASSERT_GT(jobs.size(), 40u);
    std::vector<std::optional<GlyphBitmap>> want;
    for (const auto& j : jobs) want.push_back(rasterize(j.face, j.glyph, j.size, j.subpixel_x));

    const auto same = [](const std::optional<GlyphBitmap>& a, const std::optional<GlyphBitmap>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || (a->format == b->format && a->width == b->width && a->height == b->height &&
                      a->left == b->left && a->top == b->top && a->pixels == b->pixels);
    };
    for (const std::size_t helpers : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers");
        RasterCrew crew(helpers);
        std::vector<std::optional<GlyphBitmap>> got;
        // The same batch again and again, and batches of one job: the
        // helpers' faces are kept and resized between batches.
        for (int round = 0; round < 3; ++round) {
            crew.run(jobs, got);
            ASSERT_EQ(got.size(), jobs.size());
            for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_TRUE(same(got[i], want[i])) << "job " << i;
            for (std::size_t i = 0; i < jobs.size(); i += 17) {
                crew.run(std::span(&jobs[i], 1), got);
                ASSERT_EQ(got.size(), 1u);
                EXPECT_TRUE(same(got[0], want[i])) << "job " << i << " alone";
            }
        }
        crew.run({}, got);
        EXPECT_TRUE(got.empty());
        // Fed job by job, as a frame names its glyphs while it shapes.
        crew.open();
        for (const auto& j : jobs) EXPECT_TRUE(crew.add(j));
        crew.close(got);
        ASSERT_EQ(got.size(), jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_TRUE(same(got[i], want[i])) << "job " << i << " fed";
        EXPECT_FALSE(crew.is_open());
    }
}

// A batch holds so many jobs: past them `add` says no and the job is the
// caller's; without an open batch nothing is added and nothing given.
TEST(RasterCrew, AFedBatchTakesWhatItHolds) {
    FontDatabase db;
    for (const auto& f : embedded_terminal_fonts()) db.add_deferred(f.family, f.data);
    const auto hack = db.find("Hack", kWeightNormal, false);
    ASSERT_TRUE(hack);
    const Face face = db.face(*hack);
    const auto space = face.data->glyph(U' ');
    const auto letter = face.data->glyph(U'A');
    ASSERT_TRUE(space && letter);
    RasterCrew crew(2);
    std::vector<std::optional<GlyphBitmap>> got{GlyphBitmap{}};
    EXPECT_FALSE(crew.add({face, *letter, 16, 0}));
    crew.close(got);
    EXPECT_TRUE(got.empty());

    crew.open();
    EXPECT_TRUE(crew.add({face, *letter, 16, 0}));
    for (std::size_t i = 1; i < RasterCrew::kMostJobs; ++i) ASSERT_TRUE(crew.add({face, *space, 16, 0}));
    EXPECT_FALSE(crew.add({face, *letter, 16, 1}));
    crew.close(got);
    ASSERT_EQ(got.size(), RasterCrew::kMostJobs);
    ASSERT_TRUE(got.front());
    EXPECT_EQ(got.front()->pixels, rasterize(face, *letter, 16, 0)->pixels);
    EXPECT_FALSE(got.back());  // a space has no ink
}

}  // namespace
