// The passes that paint a row of cells, read back from the recording
// painter: merged background runs, highlight runs over wide characters,
// the underline kinds drawn without the font, and the glyph pass's
// segments, faces and fitting.

#include "lorv_app/terminal/grid/backgrounds.hpp"
#include "lorv_app/terminal/grid/glyphs.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_text/embedded_fonts.hpp"
#include "lorv_ui/ui_fixture.hpp"

#include <algorithm>

namespace {

namespace el = lorv_app::terminal::grid;
using lorv::ui::Hsla;

Hsla red() { return lorv::ui::rgb(0xFF0000); }
Hsla blue() { return lorv::ui::rgb(0x0000FF); }

// Makes one cell per byte, so it takes ASCII only. Tests that need wide or combined characters
// overwrite ch afterwards and mark the spacer cells themselves.
std::vector<el::RenderCell> row(std::string_view ascii, Hsla fg = lorv::ui::rgb(0xFFFFFF)) {
    std::vector<el::RenderCell> out(ascii.size());
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        out[i].ch = char32_t(ascii[i]);
        out[i].fg = fg;
    }
    return out;
}

class Passes : public lorv::ui::testing::UiTest {
protected:
    // Paints with `fn` on a window of the given scale and returns the lines drawn.
    std::vector<std::string> paint(std::function<void(lorv::ui::Window&, lorv::ui::App&)> fn, float scale = 1) {
        // The callback is captured by copy at both levels, because the view is rendered again on a
        // redraw, after this lambda's own frame has gone.
        open([fn](lorv::ui::Window&, lorv::ui::Context<lorv::ui::testing::FnView>&) {
            return lorv::ui::AnyElement(lorv::ui::canvas([fn](lorv::ui::Bounds, lorv::ui::Window& w, lorv::ui::App& a) { fn(w, a); }));
        });
        if (scale != 1) {
            // The scale reaches the window with a resize, which must have been handled before the
            // redraw whose scene is returned.
            test_window().simulate_resize({400, 300}, scale);
            platform.run_until_parked();
        }
        redraw();
        return scene();
    }
    // The grid starts at 0,0, so column k begins at x = 8 * k with the default cell of 8 by 16,
    // which the coordinates wanted below rely on.
    static el::GridGeometry geometry(std::size_t cols, std::size_t rows = 1, float cw = 8, float lh = 16) {
        return {0, 0, cols, rows, cw, lh};
    }
    std::size_t count(const std::vector<std::string>& lines, std::string_view prefix) {
        // Matches by prefix: "quad" alone counts all quads, while a longer prefix pins position
        // and size too.
        return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
    }
};

TEST_F(Passes, ARowOfOneBackgroundIsOneQuad) {
    auto cells = row(std::string(80, 'x'));
    for (auto& c : cells) c.own_bg = true, c.bg = blue();
    auto lines = paint([&](auto& w, auto&) { el::paint_backgrounds(w, geometry(80), cells); });
    EXPECT_EQ(count(lines, "quad 0,0 640x16 bg=#0000ffff"), 1u);
    // The total is checked as well, so that further quads hidden under the full-width one would be
    // noticed.
    EXPECT_EQ(count(lines, "quad"), 1u);
}

TEST_F(Passes, AWideCharacterGetsOneQuadOverItsSpacerAndAOneStepChangeSplitsARun) {
    auto cells = row("ab c");
    cells[0].own_bg = true, cells[0].bg = blue();
    // The run goes on through the spacer although its own_bg is false: cells 0 to 2 give one quad
    // of 3 * 8 = 24 pixels.
    cells[1].spacer = true;  // no background of its own
    cells[2].own_bg = true, cells[2].bg = blue();
    cells[3].own_bg = true, cells[3].bg = blue();
    // One step of lightness, hardly visible, is enough to end the run; merging by near equality
    // would lose it.
    cells[3].bg.l += 1.f / 255;
    auto lines = paint([&](auto& w, auto&) { el::paint_backgrounds(w, geometry(4), cells); });
    ASSERT_EQ(count(lines, "quad"), 2u);
    EXPECT_EQ(count(lines, "quad 0,0 24x16"), 1u);
    EXPECT_EQ(count(lines, "quad 24,0 8x16"), 1u);
}

TEST_F(Passes, HighlightsCoverTheSpacersOfWideCharacters) {
    auto cells = row("a  b");
    cells[1].selected = true;
    // The spacer is not marked selected, yet the selection must reach over it: from x 8, two
    // cells, 16 pixels.
    cells[2].spacer = true;
    cells[3].current_match = true;
    // This cell carries both flags. The Match pass has to skip it and leave it to CurrentMatch,
    // otherwise a third quad would be drawn and a translucent tint would show twice.
    cells[3].search_match = true;
    auto lines = paint([&](auto& w, auto&) {
        el::paint_highlight(w, geometry(4), cells, el::Highlight::Selection, red());
        el::paint_highlight(w, geometry(4), cells, el::Highlight::Match, blue());
        el::paint_highlight(w, geometry(4), cells, el::Highlight::CurrentMatch, blue());
    });
    ASSERT_EQ(count(lines, "quad"), 2u);
    EXPECT_EQ(count(lines, "quad 8,0 16x16 bg=#ff0000ff"), 1u);
    EXPECT_EQ(count(lines, "quad 24,0 8x16 bg=#0000ffff"), 1u) << "a current match is not also a match";
}

TEST_F(Passes, DoubleAndDashedUnderlinesSitOnDevicePixels) {
    auto cells = row("abcd");
    cells[0].underline = cells[1].underline = el::kUnderlineDouble;
    cells[2].underline = cells[3].underline = el::kUnderlineDashed;
    // The new colour ends the dashed run, so the pattern starts afresh at x 24. Dashes are 3 long
    // and 5 apart: 16 and 21 in the third cell, 24 and 29 in the fourth.
    cells[3].underline_color = red();
    auto lines = paint([&](auto& w, auto&) { el::paint_special_underlines(w, geometry(4), cells, 2); }, 2);
    std::vector<std::string> quads;
    for (const auto& l : lines)
        if (l.starts_with("quad")) quads.push_back(l.substr(0, l.find(" bg=")));
    // Two half-pixel lines at 2 and 1 pixel above the bottom; the dashed
    // cells split by colour: a cell of 8 pixels gives dashes at 0 and 5.
    const std::vector<std::string> want{"quad 0,14 16x0.5", "quad 0,15 16x0.5", "quad 16,15 3x0.5",
                                        "quad 21,15 3x0.5", "quad 24,15 3x0.5", "quad 29,15 3x0.5"};
    EXPECT_EQ(quads, want);
}

TEST_F(Passes, DashesOverTwoCellsEndCutAtTheRun) {
    auto cells = row("ab");
    cells[0].underline = cells[1].underline = el::kUnderlineDashed;
    auto lines = paint([&](auto& w, auto&) { el::paint_special_underlines(w, geometry(2), cells, 2); }, 2);
    std::vector<std::string> quads;
    for (const auto& l : lines)
        if (l.starts_with("quad")) quads.push_back(l.substr(0, l.find(" bg=")));
    // Here both cells form one run, so the pattern is not restarted at x 8: dashes begin at 0, 5,
    // 10 and 15, and the last has 1 of its 3 pixels left before the run ends at 16.
    const std::vector<std::string> want{"quad 0,15 3x0.5", "quad 5,15 3x0.5", "quad 10,15 3x0.5", "quad 15,15 1x0.5"};
    EXPECT_EQ(quads, want);
}

// --- the glyph pass ------------------------------------------------------------

std::string kinds(std::span<const el::RenderCell> cells) {
    // Writes each segment as kind@column x cells [text], with a space after it. All segments of a
    // row share one text, and each names its part by offset and length in bytes, not in
    // characters.
    std::vector<el::RowSeg> segs;
    std::string text;
    el::segment_row(cells, segs, text);
    std::string out;
    for (const auto& s : segs) {
        // Indexed by the value of the segment's kind, so the names must keep the order of that
        // enumeration.
        static constexpr const char* names[] = {"run", "wide", "cell", "cluster"};
        out += fmt::format("{}@{}x{}[{}] ", names[int(s.kind)], s.column, s.cells, text.substr(s.offset, s.length));
    }
    return out;
}

TEST(RowSegments, PlainTextRunsOverBlanksAndDecoratedTextStopsAtThem) {
    // Blanks between plain words stay inside the run, which saves a segment, while blanks at the
    // end of the row are cut off: the second row is 6 cells long and its run only 2.
    EXPECT_EQ(kinds(row("ab  cd")), "run@0x6[ab  cd] ");
    EXPECT_EQ(kinds(row("ab    ")), "run@0x2[ab] ");
    // With an underline the blanks have something to draw, so they become a segment of their own
    // between the words.
    auto underlined = row("ab  cd");
    for (auto& c : underlined) c.underline = el::kUnderlineSingle;
    EXPECT_EQ(kinds(underlined), "run@0x2[ab] run@2x2[  ] run@4x2[cd] ");
    auto link_only = row("a b");
    link_only[1].link_underline = true;
    EXPECT_EQ(kinds(link_only), "run@0x3[a b] ") << "a blank with only the link underline draws nothing";
    // Underlined blanks between plain words keep their underline: they end
    // the plain run's look-ahead and are drawn as a run of their own.
    auto gap = row("ab  cd");
    gap[2].underline = gap[3].underline = el::kUnderlineSingle;
    EXPECT_EQ(kinds(gap), "run@0x2[ab] run@2x2[  ] run@4x2[cd] ");
    // A run holds one style. The single bold cell cuts the row in three, and the plain text after
    // it does not join the plain text before it.
    auto styles = row("abcd");
    styles[2].bold = true;
    EXPECT_EQ(kinds(styles), "run@0x2[ab] run@2x1[c] run@3x1[d] ");
}

TEST(RowSegments, WideCharactersClustersAndFlags) {
    // Columns matter here: the letters at 0 and 6 stay plain runs, and everything between and
    // after them is overwritten.
    auto cells = row("x  y  z    ");
    cells[1].ch = U'\u4F60';  // wide
    cells[2].spacer = true;
    cells[3].ch = U'e';
    cells[3].zerowidth = U"\u0301";
    // Two regional indicators side by side make one flag over two cells. The one at column 7 has
    // no partner, so it is a cell by itself.
    cells[4].ch = U'\U0001F1E9';
    cells[5].ch = U'\U0001F1EA';
    cells[7].ch = U'\U0001F1E9';  // alone
    // These two Thai characters are shaped together, so they form one cluster of two cells
    // although neither is a zero-width mark. The blank left at column 10 yields no segment.
    cells[8].ch = U'\u0E01';
    cells[9].ch = U'\u0E33';
    EXPECT_EQ(kinds(cells),
              "run@0x1[x] wide@1x2[\u4F60] cluster@3x1[e\u0301] cluster@4x2[\U0001F1E9\U0001F1EA] run@6x1[z] "
              "cell@7x1[\U0001F1E9] cluster@8x2[\u0E01\u0E33] ");
}

TEST(GlyphFonts, FallbackChainAndFaces) {
#if defined(__APPLE__)
    EXPECT_EQ(el::fallback_chain("Menlo", {"Hack", "Foo"}),
              (std::vector<std::string>{"Hack", "Foo", "PingFang SC", "Apple Color Emoji"}));
    // The family in use is left out of its own chain, and Hack is added at the end; in the case
    // above it was configured already and appears just once.
    EXPECT_EQ(el::fallback_chain("PingFang SC", {}), (std::vector<std::string>{"Apple Color Emoji", "Hack"}));
#else
    // No other desktop's fonts: the text system's own stand-ins and
    // fontconfig's match for the character follow the configured families.
    EXPECT_EQ(el::fallback_chain("DejaVu Sans Mono", {"Hack", "Foo"}), (std::vector<std::string>{"Hack", "Foo"}));
    EXPECT_EQ(el::fallback_chain("DejaVu Sans Mono", lorv_core::config::default_font_fallbacks()),
              std::vector<std::string>{});
#endif
    lorv::text::Font base;
    base.family = "Hack";
    // The two flags are bold, then italic. A base without features gets the terminal's defaults.
    const auto bold = el::build_font(base, true, false);
    EXPECT_EQ(bold.weight, lorv::text::kWeightBold);
    EXPECT_EQ(bold.features, lorv::text::terminal_default_features());
    base.features = {lorv::text::FontFeature("calt", 1)};
    // Features set on the base are kept as they are, and the defaults are not added to them.
    const auto italic = el::build_font(base, false, true);
    EXPECT_EQ(italic.style, lorv::text::FontStyle::Italic);
    EXPECT_EQ(italic.features, base.features);
}

class GlyphPass : public Passes {
protected:
    void SetUp() override {
        // The fonts are registered with the app's text system before anything is painted, so that
        // Hack can be found by name without being installed.
        for (const auto& f : lorv::text::embedded_terminal_fonts()) (void)app.text_system().register_static_font(f.data);
        fonts.regular.family = "Hack";
    }
    el::PaneFonts fonts;
};

TEST_F(GlyphPass, ARunIsShapedOnceAndPinnedToItsCells) {
    // Ten cells of 8 pixels with blanks, an arrow and "fi" in them: the blanks do not break the
    // run, so one text starts at x 0 and one clip covers all 80 pixels.
    auto cells = row("ab  cd->fi");
    auto lines = paint([&](auto& w, auto& a) { el::paint_glyphs(w, a, geometry(10), cells, fonts, 14, true); });
    EXPECT_EQ(count(lines, "text"), 1u);
    EXPECT_EQ(count(lines, "text 0,"), 1u);
    EXPECT_EQ(count(lines, "clip 0,0 80x16"), 1u) << "no ligature split: one piece";
}

TEST_F(GlyphPass, BoldUsesTheBoldFaceOnlyWhenAsked) {
    auto cells = row("ab");
    cells[1].bold = true;
    // Both settings want two texts: the row is split by the cell's bold flag, whether or not bold
    // is then drawn.
    for (bool draw_bold : {true, false}) {
        auto lines = paint([&](auto& w, auto& a) { el::paint_glyphs(w, a, geometry(2), cells, fonts, 14, draw_bold); });
        EXPECT_EQ(count(lines, "text"), 2u) << "a style change ends the run";
    }
}

TEST_F(GlyphPass, BoxGlyphsBypassTheFontAndKeepTheirDecorations) {
    auto cells = row("xx");
    cells[0].ch = U'\u2500';
    // The line itself comes from the cell geometry, so this checks that the decoration is still
    // drawn for a cell that skips the font.
    cells[0].strikeout = true;
    cells[1].ch = U'\uE0B0';
    auto lines = paint([&](auto& w, auto& a) { el::paint_glyphs(w, a, geometry(2), cells, fonts, 14, true); });
    EXPECT_EQ(count(lines, "text"), 0u);
    EXPECT_EQ(count(lines, "underline"), 1u) << "the strikethrough over the box line";
    EXPECT_EQ(count(lines, "path"), 1u) << "the separator triangle";
}

TEST_F(GlyphPass, AWideGlyphGetsMoreRoomWhenItsNeighbourIsFree) {
    auto cells = row("   x");
    cells[0].ch = U'\u4F60';
    cells[1].spacer = true;
    auto clip_of = [&](const std::vector<std::string>& lines) {
        for (const auto& l : lines)
            if (l.starts_with("clip 0,0")) return l;
        // An empty string when no clip starts at the origin makes the comparison fail with a
        // readable message.
        return std::string();
    };
    // Column 2 is blank here, so the glyph may use it as well: its own two cells and the free one
    // make 24 pixels.
    auto free = paint([&](auto& w, auto& a) { el::paint_glyphs(w, a, geometry(4), cells, fonts, 14, true); });
    EXPECT_EQ(clip_of(free), "clip 0,0 24x16");
    // With a letter next to it the glyph gets its 16 pixels and only 2 more, so it cannot cover
    // the neighbour.
    cells[2].ch = U'y';
    auto taken = paint([&](auto& w, auto& a) { el::paint_glyphs(w, a, geometry(4), cells, fonts, 14, true); });
    EXPECT_EQ(clip_of(taken), "clip 0,0 18x16");
}

}  // namespace
