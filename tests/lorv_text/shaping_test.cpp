/*
 * Shapes short texts and checks the lines that come back: glyph positions, byte indices, chosen
 * fonts, run boundaries and the mapping between bytes and x. The tests go through text_system()
 * and make no TextSystem of their own, so they compare what a line holds and leave cache counters
 * and line addresses alone. indices and glyphs flatten the runs of a line into one list, and
 * cell_width gives the advance for tests that lay text out in cells. Indices are byte offsets into
 * UTF-8, so a character of three bytes moves the next index by three.
 */
#include <gtest/gtest.h>

#include <set>

#include "lorv_text/graphemes.hpp"
#include "text_fixture.hpp"

namespace {

using namespace lorv::text;
using lorv_text_testing::font;
using lorv_text_testing::terminal_font;
using lorv_text_testing::text_system;

constexpr float kShapingSize = 16;

std::vector<std::size_t> indices(const ShapedLine& line) {
    std::vector<std::size_t> out;
    for (const auto& r : line.runs)
        for (const auto& g : r.glyphs) out.push_back(g.index);
    return out;
}

// The pointers lead into the line itself, so the caller must hold the line for as long as it uses
// them.
std::vector<const ShapedGlyph*> glyphs(const ShapedLine& line) {
    std::vector<const ShapedGlyph*> out;
    for (const auto& r : line.runs)
        for (const auto& g : r.glyphs) out.push_back(&g);
    return out;
}

float cell_width(const Font& f) { return text_system().measure("M", f, kShapingSize); }

// The expected indices show whether f and i were joined: {0, 2} is one glyph for both and one for
// x at byte 2, while {0, 1, 2} is three separate glyphs.
struct LigatureCase {
    const char* name;
    FontFeatures features;
    bool use_defaults;  // no feature list at all: the font's own defaults
    std::vector<std::size_t> indices;
};

class Ligatures : public ::testing::TestWithParam<LigatureCase> {};

// DejaVu Sans has an "fi" ligature switched on by default.
TEST_P(Ligatures, FollowTheFeatureList) {
    const auto& c = GetParam();
    auto f = font("DejaVu Sans");
    // With use_defaults set, the case's own list is ignored and the font keeps what the helper
    // gave it.
    if (!c.use_defaults) f.features = c.features;
    const auto line = text_system().shape("fix", f, kShapingSize);
    EXPECT_EQ(indices(*line), c.indices);
}

INSTANTIATE_TEST_SUITE_P(
    Shaping, Ligatures,
    ::testing::Values(LigatureCase{"font_defaults", {}, true, {0, 2}},
                      LigatureCase{"terminal_defaults_forced_off", terminal_default_features(), false, {0, 1, 2}},
                      LigatureCase{"configured_list_passed_through", {FontFeature("liga", 1)}, false, {0, 2}},
                      LigatureCase{"liga_off_alone", {FontFeature("liga", 0)}, false, {0, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Shaping, TerminalDefaultFeaturesAreCaltLigaCligOff) {
    const auto f = terminal_default_features();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].tag_view(), "calt");
    EXPECT_EQ(f[1].tag_view(), "liga");
    EXPECT_EQ(f[2].tag_view(), "clig");
    for (const auto& x : f) EXPECT_EQ(x.value, 0u);
}

TEST(Shaping, ForcedAdvancePutsEveryGlyphOnTheCellGrid) {
    for (const auto& f : {terminal_font("Hack"), terminal_font("DejaVu Sans"), font("DejaVu Sans")}) {
        // The cell comes from Hack for all three fonts, so DejaVu Sans has to give up its own
        // advances.
        const float cell = cell_width(terminal_font("Hack"));
        const auto line = text_system().shape("ab->fi=>x|W", f, kShapingSize, cell);
        const auto gs = glyphs(*line);
        ASSERT_FALSE(gs.empty());
        for (std::size_t n = 0; n < gs.size(); ++n) EXPECT_FLOAT_EQ(gs[n]->x, cell * static_cast<float>(n)) << f.family;
        // Counts glyphs and not characters: with fi joined, the 11 characters make 10 glyphs and
        // the line is 10 cells wide.
        EXPECT_FLOAT_EQ(line->width, cell * static_cast<float>(gs.size()));
    }
}

// A row of printable ASCII in cells of a terminal face is put together from
// its characters shaped one by one (a row being typed into is new at every
// key); it must be the very line shaping it whole gives. The whole line is
// asked for with "kern" named too, which is on anyway: the same glyphs,
// another feature list, so it is shaped whole.
class RowFromCharacters : public ::testing::TestWithParam<std::string> {};

TEST_P(RowFromCharacters, IsTheLineShapedWhole) {
    for (const char* family : {"Hack", "DejaVu Sans"}) {
        const auto cells = terminal_font(family);
        auto whole = cells;
        whole.features.push_back(FontFeature("kern", 1));
        const float cell = cell_width(terminal_font("Hack"));
        const auto a = text_system().shape(GetParam(), cells, kShapingSize, cell);
        const auto b = text_system().shape(GetParam(), whole, kShapingSize, cell);
        EXPECT_EQ(a->len, b->len) << family;
        EXPECT_FLOAT_EQ(a->width, b->width) << family;
        EXPECT_FLOAT_EQ(a->ascent, b->ascent) << family;
        EXPECT_FLOAT_EQ(a->descent, b->descent) << family;
        // An ASSERT and not an EXPECT, here and for the glyph counts: the loops index both lines
        // by the counts of a, and a shorter b would be read past its end.
        ASSERT_EQ(a->runs.size(), b->runs.size()) << family;
        for (std::size_t r = 0; r < a->runs.size(); ++r) {
            const auto &x = a->runs[r], &y = b->runs[r];
            EXPECT_EQ(x.font.value, y.font.value);
            EXPECT_EQ(x.run, y.run);
            EXPECT_EQ(x.start, y.start);
            EXPECT_EQ(x.end, y.end);
            ASSERT_EQ(x.glyphs.size(), y.glyphs.size()) << family;
            for (std::size_t k = 0; k < x.glyphs.size(); ++k) {
                EXPECT_EQ(x.glyphs[k].glyph, y.glyphs[k].glyph) << family << " glyph " << k;
                EXPECT_EQ(x.glyphs[k].font.value, y.glyphs[k].font.value);
                EXPECT_EQ(x.glyphs[k].index, y.glyphs[k].index);
                EXPECT_FLOAT_EQ(x.glyphs[k].x, y.glyphs[k].x);
                EXPECT_FLOAT_EQ(x.glyphs[k].y, y.glyphs[k].y);
                EXPECT_EQ(x.glyphs[k].colour, y.glyphs[k].colour);
            }
        }
    }
}

std::string printable_ascii() {
    std::string s;
    // Gives the 95 characters from space to tilde. A bound of 0x7f would never end where char is
    // signed, because c could not get past it.
    for (char c = 0x20; c <= 0x7e; ++c) s += c;
    return s;
}

INSTANTIATE_TEST_SUITE_P(Shaping, RowFromCharacters,
                         ::testing::Values("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "ls -la /tmp | grep x",
                                           "ab->fi=>x|W fix ffi", "  ~/src/lorv $ ", printable_ascii()));

// Ligatures switched on keep whole shaping: "fi" stays one glyph in cells.
TEST(Shaping, ARowWithLigaturesOnIsStillShapedWhole) {
    auto f = font("DejaVu Sans");
    f.features = {FontFeature("liga", 1)};
    // A forced advance alone must not undo the ligature: f and i share the glyph at byte 0.
    const auto line = text_system().shape("fix", f, kShapingSize, cell_width(terminal_font()));
    EXPECT_EQ(indices(*line), (std::vector<std::size_t>{0, 2}));
}

TEST(Shaping, ForcedAdvanceOfTwoCellsHoldsAWideCharacter) {
    const float cell = cell_width(terminal_font());
    for (const char* wide : {"\u4e2d", "\U0001F600"}) {
        // Two cells are forced on the one glyph, so its own advance does not matter: it starts at
        // 0 and the line ends at 2 * cell.
        const auto line = text_system().shape(wide, terminal_font(), kShapingSize, 2 * cell);
        ASSERT_EQ(line->glyph_count(), 1u) << wide;
        EXPECT_FLOAT_EQ(line->runs[0].glyphs[0].x, 0);
        EXPECT_FLOAT_EQ(line->width, 2 * cell);
    }
}

class ByteIndices : public ::testing::TestWithParam<std::string> {};

// Glyphs point at the characters they draw: each index is a character
// boundary, and the slices from one glyph's index to the next glyph's put
// the text back together.
TEST_P(ByteIndices, RoundTripThroughTheText) {
    const std::string& text = GetParam();
    const auto line = text_system().shape(text, terminal_font(), kShapingSize);
    auto idx = indices(*line);
    ASSERT_FALSE(idx.empty());
    const auto clusters = grapheme_boundaries(text);
    std::set<std::size_t> char_starts;
    // Bytes of the form 10xxxxxx continue a character. In C3 A9 the first byte masks to C0 and
    // starts one; the second masks to 80 and is skipped.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) char_starts.insert(i);
    for (auto i : idx) EXPECT_TRUE(char_starts.count(i)) << "index " << i << " inside a character";
    // Order matters below: unique drops only neighbouring duplicates, and binary_search needs a
    // sorted range.
    EXPECT_TRUE(std::is_sorted(idx.begin(), idx.end()));
    idx.erase(std::unique(idx.begin(), idx.end()), idx.end());
    EXPECT_EQ(idx.front(), 0u);
    std::string rebuilt;
    // Each slice ends where the next begins, and the last at the end of the text. For q, its tilde
    // and a space, indices 0, 1 and 3 give slices of 1, 2 and 1 bytes.
    for (std::size_t k = 0; k < idx.size(); ++k)
        rebuilt += text.substr(idx[k], (k + 1 < idx.size() ? idx[k + 1] : text.size()) - idx[k]);
    EXPECT_EQ(rebuilt, text);
    // Every cluster starts a glyph.
    for (std::size_t k = 0; k + 1 < clusters.size(); ++k)
        EXPECT_TRUE(std::binary_search(idx.begin(), idx.end(), clusters[k])) << "cluster at " << clusters[k];
}

INSTANTIATE_TEST_SUITE_P(Shaping, ByteIndices,
                         ::testing::Values("plain ascii", "gr\u00fc\u00df \u00e9t\u00e9 \u2192 \u20ac",
                                           "q\u0303 x\u0323\u0307 e\u0301",  // combining marks
                                           "\u4e2d\u6587 mixed \U0001F600 \U0001F44D\U0001F3FD end",
                                           "\U0001F1E9\U0001F1EA and \U0001F468\u200D\U0001F469\u200D\U0001F467"));

TEST(Shaping, CombiningMarkGetsItsOwnByteIndex) {
    // No precomposed q with tilde exists: the mark stays a glyph of its own.
    const auto line = text_system().shape("q\u0303", terminal_font(), kShapingSize);
    // The mark takes bytes 1 and 2, and its glyph reports 1, not the 0 where the cluster starts.
    EXPECT_EQ(indices(*line), (std::vector<std::size_t>{0, 1}));
}

// family and colour are what must come back; the font asked for is the same terminal font in every
// case.
struct FallbackCase {
    const char* name;
    std::string text;
    std::string family;
    bool colour;
};

class Fallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(Fallback, PicksTheRoleFont) {
    const auto& c = GetParam();
    auto& ts = text_system();
    const auto line = ts.shape(c.text, terminal_font(), kShapingSize);
    // One run means that one face drew the whole text, so the two code points of a flag, or an
    // emoji and its skin tone, were not split between fonts.
    ASSERT_EQ(line->runs.size(), 1u);
    const auto info = ts.font_info(line->runs[0].font);
    EXPECT_EQ(info.family, c.family);
    EXPECT_EQ(info.colour, c.colour);
    for (const auto& g : line->runs[0].glyphs) {
        // Glyph 0 is the one a font shows for characters it lacks.
        EXPECT_NE(g.glyph, 0u) << "missing glyph";
        EXPECT_EQ(g.colour, c.colour);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shaping, Fallback,
    ::testing::Values(FallbackCase{"cjk", "\u4e2d\u6587\u65e5\u672c\u8a9e", std::string(kCjkFamily), false},
                      FallbackCase{"hangul", "\ud55c\uad6d\uc5b4", std::string(kCjkFamily), false},
                      FallbackCase{"emoji", "\U0001F600", std::string(kEmojiFamily), true},
                      FallbackCase{"emoji_skin_tone", "\U0001F44D\U0001F3FD", std::string(kEmojiFamily), true},
                      FallbackCase{"flag", "\U0001F1E9\U0001F1EA", std::string(kEmojiFamily), true},
                      FallbackCase{"emoji_selector", "\u2764\uFE0F", std::string(kEmojiFamily), true},
                      FallbackCase{"ascii_stays", "abc", "Hack", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Shaping, WideCharactersKeepTheirRealAdvances) {
    auto& ts = text_system();
    const float cell = cell_width(terminal_font());
    const float cjk = ts.measure("\u4e2d", terminal_font(), kShapingSize);
    const float emoji = ts.measure("\U0001F600", terminal_font(), kShapingSize);
    // Each is wider than one cell and about two of them.
    EXPECT_GT(cjk, 1.5f * cell);
    // No advance is forced here, so these are the fonts' own widths. Much above two cells, a
    // character would spill out of the space a terminal row gives it.
    EXPECT_LE(cjk, 2.1f * cell);
    EXPECT_GT(emoji, 1.5f * cell);
    EXPECT_LE(emoji, 2.1f * cell);
}

TEST(Shaping, ConfiguredFallbacksComeBeforeTheRoles) {
    auto f = terminal_font();
    // The unknown family has to be passed over without ending the search, so the second name is
    // the one that answers.
    f.fallbacks = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"No Such Family", "Noto Sans Mono CJK JP"});
    auto& ts = text_system();
    EXPECT_EQ(ts.font_info(ts.resolve_char(f, U'\u4e2d')).family, "Noto Sans Mono CJK JP");
    EXPECT_EQ(ts.font_info(ts.resolve_char(terminal_font(), U'\u4e2d')).family, kCjkFamily);
}

TEST(Shaping, TextPresentationStaysInTheTextFont) {
    auto& ts = text_system();
    const auto f = font("DejaVu Sans");
    // U+263A has a text glyph in DejaVu Sans; the emoji selector asks for colour.
    EXPECT_EQ(ts.font_info(ts.shape("\u263A", f, kShapingSize)->runs.at(0).font).family, "DejaVu Sans");
    EXPECT_EQ(ts.font_info(ts.shape("\u263A\uFE0F", f, kShapingSize)->runs.at(0).font).family, kEmojiFamily);
}

TEST(Shaping, FallbackFacesDoNotMoveTheBaseline) {
    auto& ts = text_system();
    const auto plain = ts.shape("ab", terminal_font(), kShapingSize);
    const auto mixed = ts.shape("a\u4e2d\U0001F600b", terminal_font(), kShapingSize);
    // One font request becomes four shaped runs, a, the ideograph, the emoji and b, because the
    // face changes each time. Ascent and descent must still match the plain text, which keeps rows
    // level.
    EXPECT_EQ(mixed->runs.size(), 4u);
    EXPECT_FLOAT_EQ(mixed->ascent, plain->ascent);
    EXPECT_FLOAT_EQ(mixed->descent, plain->descent);
}

TEST(Shaping, StyledRunsKeepTheirFontsAndByteRanges) {
    auto& ts = text_system();
    const std::string text = "regular bold \u4e2d";
    // Lengths are bytes: 8 for regular and its space, 5 for bold and its space, 3 for the
    // ideograph, 16 in all. The second run therefore covers bytes 8 up to 13.
    const std::vector<TextRun> runs{{8, font("Hack")}, {5, font("Hack", kWeightBold)}, {3, font("Hack")}};
    const auto line = ts.shape_line(text, kShapingSize, runs);
    ASSERT_EQ(line->runs.size(), 3u);
    EXPECT_EQ(line->runs[0].run, 0u);
    EXPECT_EQ(line->runs[1].run, 1u);
    EXPECT_EQ(line->runs[2].run, 2u);
    EXPECT_EQ(line->runs[1].start, 8u);
    EXPECT_EQ(line->runs[1].end, 13u);
    EXPECT_EQ(ts.font_info(line->runs[0].font).style, "Regular");
    EXPECT_EQ(ts.font_info(line->runs[1].font).style, "Bold");
    // Hack was asked for here; the fallback changes the face, yet run still says 2.
    EXPECT_EQ(ts.font_info(line->runs[2].font).family, kCjkFamily);
    // The runs follow each other without gaps.
    EXPECT_FLOAT_EQ(line->runs[1].glyphs.front().x, ts.measure("regular ", font("Hack"), kShapingSize));
}

TEST(Shaping, EmptyAndOddInputGiveEmptyOrSafeLines) {
    auto& ts = text_system();
    EXPECT_EQ(ts.shape("", terminal_font(), kShapingSize)->glyph_count(), 0u);
    // No run covers the text, so there are no glyphs although the text is not empty.
    EXPECT_EQ(ts.shape_line("abc", kShapingSize, {})->glyph_count(), 0u);
    // Invalid UTF-8 still shapes, every byte a character of its own.
    const auto bad = ts.shape("a\xff\xfe"
                              "b",
                              terminal_font(), kShapingSize);
    // The literal above is written in two parts because the b would otherwise be read as part of
    // the hex escape.
    EXPECT_EQ(indices(*bad), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_GE(ts.shape("abc", terminal_font(), 0)->width, 0.0f);
    // A comparison with NaN is false, so this also fails if the size leaks into the width.
    EXPECT_GE(ts.shape("abc", terminal_font(), std::numeric_limits<float>::quiet_NaN())->width, 0.0f);
}

TEST(ShapedLine, MapsBetweenBytesAndX) {
    const auto line = text_system().shape("abc", terminal_font(), kShapingSize);
    const float cell = cell_width(terminal_font());
    EXPECT_FLOAT_EQ(line->x_for_index(0), 0);
    EXPECT_FLOAT_EQ(line->x_for_index(2), line->runs[0].glyphs[2].x);
    EXPECT_FLOAT_EQ(line->x_for_index(3), line->width);
    // The nearest boundary wins: 1.1 cells is closest to byte 1, while 2.9 lies inside c, which
    // starts at byte 2, but is closer to the end at 3.
    EXPECT_EQ(line->index_for_x(cell * 1.1f), 1u);
    EXPECT_EQ(line->index_for_x(cell * 2.9f), 3u);
}

}  // namespace
