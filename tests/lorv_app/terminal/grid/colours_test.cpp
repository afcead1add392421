// How cells are coloured: named, indexed and direct colours, inverse and
// hidden text, underline kinds, faint text on light and dark backgrounds,
// the search tints fitted to the theme, and the fade of inactive panes.

#include "grid_fixture.hpp"

#include "lorv_app/theme/colour.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_ui/test_platform.hpp"

namespace {

using namespace grid_testing;
namespace theme = lorv_app::theme;

// Returns the first cell of the row, so the sequence has to print its character there. The width
// of 8 must be the same in both calls, because it is also the stride used to find the cell.
el::RenderCell cell_of(Grid& g, std::string_view seq) {
    g.feed(seq);
    g.snap(8, 1);
    return g.at(8, 0, 0);
}

// Takes a packed 0xRRGGBB value; the casts keep the low byte after each shift.
lorv_vt::Rgb rgb(std::uint32_t c) { return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)}; }
// Back to packed bytes, so that colours held as floats can be compared exactly.
std::uint32_t bytes_of(const lorv::ui::Hsla& c) { return theme::from_hsla(c); }

TEST(CellColours, InverseAndHiddenSwapAndHideTheText) {
    struct Case {
        const char* seq;
        std::uint32_t fg, bg;
        bool own_bg;
    };
    // Inverse makes the swapped background the cell's own even when both colours were the
    // defaults. Hidden text takes the background's colour, 0x0000CC here; together with inverse
    // the wanted pair is blue on red, as inverse alone would give. Index 200 is 0xC8C8C8 because
    // the grey table holds 200 in each byte.
    for (const Case& c : {Case{"X", 0xFFFFFF, 0x000000, false}, Case{"\x1b[7mX", 0x000000, 0xFFFFFF, true},
                          Case{"\x1b[31;44;8mX", 0x0000CC, 0x0000CC, true},
                          Case{"\x1b[31;44;7;8mX", 0x0000CC, 0xCC0000, true},
                          Case{"\x1b[38;2;1;2;3;48;5;200mX", 0x010203, 0xC8C8C8, true}}) {
        Grid g(1, 8);
        auto cell = cell_of(g, c.seq);
        // Adding 1 skips the escape byte in the failure message; for the plain "X" the message is
        // an empty string.
        EXPECT_EQ(bytes_of(cell.fg), c.fg) << c.seq + 1;
        EXPECT_EQ(bytes_of(cell.bg), c.bg) << c.seq + 1;
        EXPECT_EQ(cell.own_bg, c.own_bg) << c.seq + 1;
    }
}

TEST(CellColours, NamedColoursResolveToTheThemeAndAreNotExplicit) {
    el::ColourTable table = grey_table();
    el::RgbF target;
    auto cx = el::colour_context(dark_theme(), 1, target);
    lorv_vt::Cell c;
    // The cursor's named colour used as a background comes out as the theme's foreground, white,
    // and not as the green that dark_theme sets for the cursor.
    c.bg = lorv_vt::Color::indexed(lorv_vt::Color::kCursor).bits();
    auto cell = el::snapshot_cell(c, nullptr, 0, 0, table, cx, std::nullopt);
    EXPECT_EQ(bytes_of(cell.bg), 0xFFFFFFu);
    EXPECT_FALSE(cell.own_bg);
}

TEST(CellColours, UnderlineKindsAndTheirColour) {
    struct Case {
        const char* seq;
        std::uint8_t kind;
    };
    // The number after the colon is the kind, and 21 is a second way to ask for the double line.
    // Each case gets a new grid, so no attribute carries over from the one before.
    for (const Case& c : {Case{"\x1b[4mX", 1}, Case{"\x1b[4:2mX", 2}, Case{"\x1b[21mX", 2}, Case{"\x1b[4:3mX", 3},
                          Case{"\x1b[4:4mX", 4}, Case{"\x1b[4:5mX", 5}, Case{"X", 0}}) {
        Grid g(1, 8);
        EXPECT_EQ(cell_of(g, c.seq).underline, c.kind) << c.seq + 1;
    }
    Grid g(1, 8);
    auto cell = cell_of(g, "\x1b[4;58;2;255;0;0mX");
    ASSERT_TRUE(cell.underline_color);
    EXPECT_EQ(bytes_of(*cell.underline_color), 0xFF0000u);
}

TEST(CellColours, FaintTextOnDarkKeepsItsColourAtTwoThirdsAlpha) {
    Grid g(1, 8);
    auto cell = cell_of(g, "\x1b[2mX");
    EXPECT_EQ(bytes_of(cell.fg), 0xFFFFFFu);
    EXPECT_FLOAT_EQ(cell.fg.a, 0.66f);
}

TEST(CellColours, FaintPaleTextOnWhiteIsDarkenedToStayLegible) {
    // dim_fg either keeps the colour and leaves the fading to alpha, or gives a solid colour to
    // use instead. 0x999999 on white has a contrast of about 2.85, so the solid answer must reach
    // about 2.8.
    const auto answer = el::dim_fg(0x999999, 0xFFFFFF);
    ASSERT_FALSE(answer.keep_alpha);
    EXPECT_GE(theme::contrast(answer.colour, 0xFFFFFF), theme::contrast(0x999999, 0xFFFFFF) - 0.05f);
    // Black text faded to two thirds still reads: it keeps its colour.
    EXPECT_TRUE(el::dim_fg(0x000000, 0xFFFFFF).keep_alpha);
    // On a dark background the alpha answer holds whatever the colours.
    EXPECT_TRUE(el::dim_fg(0x444444, 0x101010).keep_alpha);
}

TEST(CellColours, NeighbouringFaintCellsComputeOnce) {
    Grid g(1, 8);
    // The grid is built from the dark theme, so the light background and the legible flag are set
    // by hand before the snapshot reads them.
    g.colours.legible = true;
    g.colours.default_bg = 0xFFFFFF;
    g.feed("\x1b[2;38;2;150;150;150;48;2;255;255;255mXYZW");
    // The counter runs on across tests, so only the difference counts. It is read after feeding
    // because the colours are worked out by the snapshot.
    const auto before = el::dim_fg_computations();
    g.snap(8, 1);
    EXPECT_EQ(el::dim_fg_computations() - before, 1u);
    // The fourth cell is checked because it relies on the reused answer: full alpha shows that it
    // got the solid colour too.
    EXPECT_FLOAT_EQ(g.at(8, 3, 0).fg.a, 1.f);
}

TEST(CellColours, TintsFollowTheThemesContrast) {
    struct Case {
        std::uint32_t fg, bg;
        float t;
    };
    // The current match aims at a contrast of 3.2 under black text, but only 1.9 under 0x949494,
    // whose own contrast with white is about 3. Other matches keep 55 % of the distance above 1: 1
    // + 2.2 * 0.55 = 2.21 and 1 + 0.9 * 0.55 = 1.495.
    for (const Case& c : {Case{0x000000, 0xFFFFFF, 3.2f}, Case{0x949494, 0xFFFFFF, 1.9f}}) {
        el::ThemeInputs in;
        in.foreground = el::painting(c.fg);
        in.background = el::painting(c.bg);
        in.accent = 0x3366CC;
        el::RgbF target;
        auto cx = el::colour_context(in, 1, target);
        EXPECT_NEAR(theme::contrast(bytes_of(cx.current_match), c.bg), c.t, 0.08f);
        EXPECT_NEAR(theme::contrast(bytes_of(cx.match), c.bg), 1 + (c.t - 1) * 0.55f, 0.08f);
        EXPECT_FLOAT_EQ(cx.selection.a, 0.24f);
    }
}

TEST(CellColours, AnInactivePaneFadesEveryColourTowardTheBackdrop) {
    el::ThemeInputs in = dark_theme();
    in.backdrop = el::ThemeInputs::Backdrop{0x000000, 0x646464, 1.f};  // mixed half way: 0x323232
    el::RgbF target;
    // The factor is the share of the pane's own colour that is kept, and target is filled by the
    // call. Per channel: 0.7 * 255 + 0.3 * 50 = 193.5, which rounds to 194.
    auto cx = el::colour_context(in, 0.7f, target);
    EXPECT_NEAR(target.r, 50 / 255.f, 1e-4);
    // 70 % white and 30 % of the backdrop.
    EXPECT_EQ(bytes_of(cx.foreground), theme::rgb_of(194, 194, 194));
    EXPECT_EQ(cx.default_fg, 0xFFFFFFu) << "cells resolve against the unfaded theme";
    // A factor of 1 must change nothing, the alpha included.
    const auto same = el::blend_toward(el::painting(0x123456, 0.5f), target, 1);
    EXPECT_EQ(bytes_of(same), 0x123456u);
    EXPECT_FLOAT_EQ(same.a, 0.5f);
}

TEST(CellColours, ColoursFollowEachChangeOfWhatTheyComeFrom) {
    // Frames with the same theme reuse the colours worked out for the first;
    // any change of the theme, the backdrop or the dim factor is seen.
    el::ThemeInputs in = dark_theme();
    el::RgbF target;
    const auto first = el::colour_context(in, 1, target);
    EXPECT_EQ(el::colour_context(in, 1, target), first);
    // The call after this one has its result dropped: it makes the half-opaque backdrop the latest
    // input, so that the next call differs from it in opacity alone. The later ones change the
    // accent, then go back to the first inputs.
    in.backdrop = el::ThemeInputs::Backdrop{0x000000, std::nullopt, 0.5f};
    (void)el::colour_context(in, 0.5f, target);
    in.backdrop->opacity = 1.f;
    const auto faded = el::colour_context(in, 0.5f, target);
    EXPECT_FLOAT_EQ(target.r, 0.f);
    EXPECT_EQ(faded.foreground, el::blend_toward(dark_theme().foreground, el::RgbF{0, 0, 0}, 0.5f));
    in.accent = 0xCC3366;
    EXPECT_NE(el::colour_context(in, 0.5f, target).match, faded.match);
    EXPECT_EQ(el::colour_context(dark_theme(), 1, target), first);
}

TEST(CellColours, TheActivePaletteReplacesTheFirstSixteenEntries) {
    std::array<lorv_vt::Rgb, 256> session{};
    session[1] = rgb(0x010101);
    session[200] = rgb(0xABCDEF);
    lorv::ui::TestPlatform platform;
    lorv::ui::App app(platform);
    // With no palette set as a global, the session's own colour stands.
    EXPECT_EQ(el::colour_table(app, session)[1], 0x010101u);
    lorv_app::theme::ActivePalette p;
    p.ansi[1] = {0xEE, 0x11, 0x22};
    app.set_global(p);
    auto table = el::colour_table(app, session);
    EXPECT_EQ(table[1], 0xEE1122u);
    // Index 200 lies past the sixteen replaced entries, so it still comes from the session.
    EXPECT_EQ(table[200], 0xABCDEFu);
}

}  // namespace
