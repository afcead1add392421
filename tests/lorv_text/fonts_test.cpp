/*
 * Checks how TextSystem turns a font description into a face, whether the face comes from the
 * embedded fonts, from bytes handed in by a caller or from the installed fonts. Most tests pass a
 * description to resolve_font and read the choice back with font_info, whose flags tell a
 * registered face from an installed one and a real style from an imitated one. Tests that register
 * fonts build their own TextSystem, since a registration changes what a family name means from
 * then on; those on the shared text_system() only look things up. Hack, DejaVu Sans and Noto Color
 * Emoji have to be installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <fontconfig/fontconfig.h>

#include "text_fixture.hpp"

namespace {

using namespace lorv::text;
using lorv_text_testing::font;
using lorv_text_testing::terminal_font;
using lorv_text_testing::text_system;

TEST(EmbeddedFonts, EightFacesOfVeraSansMonoAndHack) {
    const auto fonts = embedded_terminal_fonts();
    ASSERT_EQ(fonts.size(), 8u);
    const std::size_t vera_sizes[] = {49224, 49052, 54508, 55032};
    // Vera fills places 0 to 3 and Hack 4 to 7, so i = 1 checks faces 1 and 5. Tests below rely on
    // this order when they take face 4 as Hack Regular.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fonts[i].family, "Bitstream Vera Sans Mono");
        EXPECT_EQ(fonts[i].data.size(), vera_sizes[i]);
        EXPECT_EQ(fonts[i + 4].family, "Hack");
        EXPECT_GT(fonts[i + 4].data.size(), 100000u);
    }
    // The bytes are the installed files'.
    std::ifstream in("/usr/share/fonts/truetype/hack/Hack-Bold.ttf", std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
    // The sizes are compared first because std::equal with three iterators reads as many bytes
    // from the second range as the first one has. The cast in the lambda is needed where char is
    // signed: the byte 0xff would be -1 on one side and 255 on the other. A file that cannot be
    // opened reads as empty and stops the test here.
    ASSERT_EQ(file.size(), fonts[5].data.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), fonts[5].data.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST(EmbeddedFonts, RegisterUnderTheirFamilies) {
    TextSystem ts;
    std::vector<std::string> families;
    for (const auto& f : embedded_terminal_fonts()) {
        auto r = ts.register_static_font(f.data);
        ASSERT_TRUE(r.has_value()) << r.error().message;
        // Each registration reports the families found in the data, here one. Four faces share
        // each name, so eight registrations may add only two names to the list.
        ASSERT_EQ(r->size(), 1u);
        EXPECT_EQ(r->front(), f.family);
    }
    const auto all = ts.all_font_families();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    // adjacent_find compares neighbours only, which finds every duplicate once the list is known
    // to be sorted. The binary searches below need the same order.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (const char* name : {"Bitstream Vera Sans Mono", "Hack", "DejaVu Sans", "Noto Color Emoji"})
        EXPECT_TRUE(std::binary_search(all.begin(), all.end(), name)) << name;
}

// The program registers its fonts without reading them: a family is listed
// at once and read when it is first used; data that is no font is passed
// over for the installed fonts.
TEST(EmbeddedFonts, DeferredRegistration) {
    TextSystem ts;
    const std::vector<std::uint8_t> junk(100, 0x42);
    // The caller supplies the family name, as the bytes are not read yet. That is why even junk
    // gets its name into the list.
    ts.register_static_font_deferred("Junk Mono", junk);
    for (const auto& f : embedded_terminal_fonts()) ts.register_static_font_deferred(f.family, f.data);
    const auto all = ts.all_font_families();
    for (const char* name : {"Bitstream Vera Sans Mono", "Hack", "Junk Mono", "DejaVu Sans"})
        EXPECT_TRUE(std::binary_search(all.begin(), all.end(), name)) << name;
    // Choosing the bold face needs the real styles of the four Hack faces. A true Bold is among
    // them, so nothing is imitated.
    const auto bold = ts.font_info(ts.resolve_font(font("Hack", kWeightBold)));
    EXPECT_TRUE(bold.registered);
    EXPECT_EQ(bold.style, "Bold");
    EXPECT_FALSE(bold.synthetic_bold);
    // Once the junk has to be read it drops out, and the name leads to an installed face that can
    // still measure text.
    const auto junk_face = ts.font_info(ts.resolve_font(font("Junk Mono")));
    EXPECT_FALSE(junk_face.registered);
    EXPECT_FALSE(junk_face.family.empty());
    EXPECT_GT(ts.measure("abc", font("Junk Mono"), 14), 0);
}

// The first three fields are the request and face_style is the style name of the face it must lead
// to. That name depends on the family: the slanted face is Italic in Hack and Oblique in Vera.
struct StyleCase {
    std::string family;
    float weight;
    FontStyle style;
    std::string face_style;
};

class FaceChoice : public ::testing::TestWithParam<StyleCase> {};

TEST_P(FaceChoice, PicksTheRegisteredFaceOfTheWeightAndStyle) {
    const auto& c = GetParam();
    auto& ts = text_system();
    const auto info = ts.font_info(ts.resolve_font(font(c.family, c.weight, c.style)));
    // font_info gives the family as the font spells it, so a request for "hack" may come back as
    // "Hack".
    EXPECT_TRUE(info.family == c.family || (c.family == "hack" && info.family == "Hack")) << info.family;
    EXPECT_EQ(info.style, c.face_style);
    EXPECT_TRUE(info.registered);
    EXPECT_FALSE(info.synthetic_bold);
    EXPECT_FALSE(info.synthetic_italic);
}

// The families have a regular and a bold weight, and requests in between go to one of them: 500
// takes Regular and 600 takes Bold, with no synthetic bold in either case.
INSTANTIATE_TEST_SUITE_P(
    Fonts, FaceChoice,
    ::testing::Values(StyleCase{"Hack", 400, FontStyle::Normal, "Regular"},
                      StyleCase{"Hack", 500, FontStyle::Normal, "Regular"},
                      StyleCase{"Hack", 600, FontStyle::Normal, "Bold"},
                      StyleCase{"Hack", 700, FontStyle::Italic, "Bold Italic"},
                      StyleCase{"hack", 400, FontStyle::Italic, "Italic"},  // family names ignore case
                      StyleCase{"Bitstream Vera Sans Mono", 400, FontStyle::Normal, "Roman"},
                      StyleCase{"Bitstream Vera Sans Mono", 700, FontStyle::Normal, "Bold"},
                      StyleCase{"Bitstream Vera Sans Mono", 400, FontStyle::Italic, "Oblique"},
                      StyleCase{"Bitstream Vera Sans Mono", 700, FontStyle::Italic, "Bold Oblique"}));

// The families offered for a terminal are fontconfig's monospaced ones,
// without the colour fonts of even cells (emoji): each installed one is
// looked for in the list.
TEST(Fonts, TheTerminalFamiliesLeaveOutColourFonts) {
    TextSystem ts;
    const auto listed = ts.monospace_families();
    std::vector<std::string> colour, plain;
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_COLOR, nullptr);
    if (FcFontSet* set = FcFontList(nullptr, pat, os)) {
        for (int i = 0; i < set->nfont; ++i) {
            int spacing = FC_PROPORTIONAL;
            FcBool color = FcFalse;
            FcChar8* fam = nullptr;
            // Only a spacing of exactly FC_MONO counts. Fonts that state no spacing are passed
            // over too, while a missing colour value further down makes a font plain.
            if (FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing) != FcResultMatch || spacing != FC_MONO) continue;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch || !fam) continue;
            const bool is_colour = FcPatternGetBool(set->fonts[i], FC_COLOR, 0, &color) == FcResultMatch && color;
            (is_colour ? colour : plain).emplace_back(reinterpret_cast<const char*>(fam));
        }
        // The family names point into the set, so they were copied into strings before it is
        // destroyed.
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    for (const auto& f : colour) {
        // A family with both colour and plain faces stands in both vectors. Its plain faces earn
        // it a place in the list, so its absence is not demanded.
        if (std::ranges::find(plain, f) != plain.end()) continue;
        EXPECT_EQ(std::ranges::count(listed, f), 0) << f;
    }
    // A family with several installed faces occurs several times in plain, yet the list must name
    // it once.
    for (const auto& f : plain) EXPECT_EQ(std::ranges::count(listed, f), 1) << f;
    // Without a monospaced font the loop above would check nothing and pass.
    EXPECT_FALSE(plain.empty());
}

TEST(Fonts, MissingStylesAreSynthesised) {
    TextSystem ts;
    ASSERT_TRUE(ts.register_static_font(embedded_terminal_fonts()[4].data));  // Hack Regular only
    // Hack Bold is installed, as the first test reads its file, yet the answer must be the
    // registered Regular made bold: a registered family is not filled up with installed faces.
    const auto bold = ts.font_info(ts.resolve_font(font("Hack", kWeightBold)));
    EXPECT_EQ(bold.style, "Regular");
    EXPECT_TRUE(bold.synthetic_bold);
    const auto italic = ts.font_info(ts.resolve_font(font("Hack", kWeightNormal, FontStyle::Italic)));
    EXPECT_TRUE(italic.synthetic_italic);
    EXPECT_FALSE(italic.synthetic_bold);
    // Different faces, so their glyphs are rasterised apart.
    EXPECT_NE(ts.resolve_font(font("Hack", kWeightBold)), ts.resolve_font(font("Hack")));
}

TEST(Fonts, ARegisteredFamilyTakesOverItsNameAtOnce) {
    TextSystem ts;
    const auto before = ts.font_info(ts.resolve_font(font("Hack")));
    EXPECT_FALSE(before.registered);  // the installed Hack
    // Hack has now been both resolved and shaped with the installed face. The registration must
    // displace any answer kept from these calls, for resolve_font as well as for shape.
    const float width = ts.measure("abc", font("Hack"), 14);
    ASSERT_TRUE(ts.register_static_font(embedded_terminal_fonts()[4].data));
    EXPECT_TRUE(ts.font_info(ts.resolve_font(font("Hack"))).registered);
    const auto line = ts.shape("abc", font("Hack"), 14);
    EXPECT_TRUE(ts.font_info(line->runs.at(0).font).registered);
    EXPECT_FLOAT_EQ(line->width, width);
}

TEST(Fonts, UnknownFamilyFallsBackToAnInstalledDefault) {
    auto& ts = text_system();
    const auto id = ts.resolve_font(font("No Such Family 42"));
    const auto info = ts.font_info(id);
    EXPECT_FALSE(info.family.empty());
    // font_info names the face really chosen, not the one asked for, so a caller can see that a
    // fallback took place.
    EXPECT_NE(info.family, "No Such Family 42");
    EXPECT_GT(ts.measure("abc", font("No Such Family 42"), 14), 0);
}

TEST(Fonts, BadFontDataIsRefused) {
    TextSystem ts;
    const std::vector<std::uint8_t> junk(100, 0x42);
    auto r = ts.register_font(junk);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidData);
    auto e = ts.register_font({});
    ASSERT_FALSE(e.has_value());
    // Empty input has its own error kind, apart from bytes that cannot be read as a font.
    EXPECT_EQ(e.error().kind, ErrorKind::InvalidInput);
    // A copied registration does not need the caller's bytes afterwards.
    auto copy = std::vector<std::uint8_t>(embedded_terminal_fonts()[0].data.begin(),
                                          embedded_terminal_fonts()[0].data.end());
    ASSERT_TRUE(ts.register_font(copy));
    std::fill(copy.begin(), copy.end(), 0);
    EXPECT_GT(ts.measure("abc", font("Bitstream Vera Sans Mono"), 14), 0);
}

TEST(Fonts, TypographicBoundsOfTheCellLetter) {
    auto& ts = text_system();
    const auto id = ts.resolve_font(terminal_font());
    const auto m = ts.typographic_bounds(id, U'M', 16);
    ASSERT_TRUE(m.has_value());
    EXPECT_GT(m->width, 5);
    // y grows downwards from the baseline, so the top edge of the letter is negative.
    EXPECT_LT(m->y, -8);  // above the baseline
    // x + width is the right edge of the ink, which must stay within the letter's advance; 0.01
    // allows for rounding.
    EXPECT_LE(m->x + m->width, ts.measure("M", terminal_font(), 16) + 0.01f);
    const auto twice = ts.typographic_bounds(id, U'M', 32);
    EXPECT_NEAR(twice->width, 2 * m->width, 0.01);

    // The lookup stays within the given face: a character it lacks is NotFound and is not taken
    // from a fallback font, as shaping would do. An unknown font id gives the same kind, and a
    // size of 0 is InvalidInput.
    EXPECT_EQ(ts.typographic_bounds(id, U'\u4e2d', 16).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(ts.typographic_bounds(FontId{999999}, U'M', 16).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(ts.typographic_bounds(id, U'M', 0).error().kind, ErrorKind::InvalidInput);
}

TEST(Fonts, MetricsAndDecorations) {
    auto& ts = text_system();
    const auto id = ts.resolve_font(terminal_font());
    const auto m = ts.metrics(id, 16);
    EXPECT_GT(m.ascent, 10);
    EXPECT_GT(m.descent, 2);
    EXPECT_NEAR(m.line_height(), m.ascent + m.descent + m.line_gap, 1e-4);
    EXPECT_GT(m.underline_position, 0);  // below the baseline
    EXPECT_LT(m.underline_position, m.descent);
    EXPECT_LT(m.strikethrough_position, 0);  // above it
    // Positions above the baseline are negative, hence the minus sign. With an ascent of 15 the
    // line must lie more than 2.25 above the baseline.
    EXPECT_GT(-m.strikethrough_position, m.ascent * 0.15f);
    EXPECT_GT(m.underline_thickness, 0);
    EXPECT_GT(m.strikethrough_thickness, 0);
    const auto big = ts.metrics(id, 32);
    // Metrics grow in proportion to the size and are not rounded to whole pixels. Rounding would
    // turn 14.6 into 15 and 29.2 into 29, which is not twice as much.
    EXPECT_NEAR(big.ascent, 2 * m.ascent, 1e-3);
    EXPECT_NEAR(big.underline_thickness, 2 * m.underline_thickness, 1e-3);
}

TEST(Fonts, EqualFontsHashAlike) {
    auto a = terminal_font();
    auto b = terminal_font();
    // Two separate lists with the same content: equality and hash must go by the strings, as the
    // shared pointers differ.
    a.fallbacks = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"X"});
    b.fallbacks = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"X"});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.features.push_back(FontFeature("ss01", 1));
    EXPECT_NE(a, b);
    // No list and an empty list are the same.
    auto c = terminal_font(), d = terminal_font();
    d.fallbacks = std::make_shared<const std::vector<std::string>>();
    EXPECT_EQ(c, d);
    // Font feature tags are four characters long, so a shorter one is filled up with spaces on the
    // right.
    EXPECT_EQ(FontFeature("ab", 1).tag_view(), "ab  ");
}

}  // namespace
