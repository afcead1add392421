// Colour arithmetic of themes against worked values.

#include "lorv_app/theme/colour.hpp"
#include "lorv_app/theme/theme.hpp"

#include <gtest/gtest.h>

namespace lorv_app::theme {
namespace {

TEST(Colour, ContrastExtremesAndSymmetry) {
    EXPECT_NEAR(contrast(kBlack, kWhite), 21.f, 1e-4);
    EXPECT_NEAR(contrast(kWhite, kBlack), 21.f, 1e-4);
    EXPECT_FLOAT_EQ(contrast(0x3a7bd5, 0x3a7bd5), 1.f);
    // The 0.03928 threshold: 10/255 = 0.0392 is still on the linear side.
    EXPECT_FLOAT_EQ(luminance(0x0a0a0a), (10.f / 255.f) / 12.92f);
}

TEST(Colour, BlendRoundsHalvesAwayFromZero) {
    struct Case {
        Rgb from, to;
        float t;
        Rgb want;
    } cases[] = {
        {0x000000, 0xffffff, 0.03f, 0x080808},  // 7.65 -> 8
        {0x000000, 0xffffff, 0.05f, 0x0d0d0d},  // 12.75 -> 13
        {0xffffff, 0x000000, 0.82f, 0x2e2e2e},  // 255 - 209.1 = 45.9 -> 46
        {0xffffff, 0x000000, 0.3f, 0xb3b3b3},   // 178.5 -> 179
        {0x123456, 0xabcdef, 0.f, 0x123456},
        {0x123456, 0xabcdef, 1.f, 0xabcdef},
    };
    for (const Case& c : cases) EXPECT_EQ(blend(c.from, c.to, c.t), c.want) << std::hex << c.want;
}

TEST(Colour, LegibleForegroundKeepsOrReplaces) {
    EXPECT_EQ(legible_foreground(kBlack, kWhite), kWhite);
    // Mid grey: black is the stronger extreme.
    EXPECT_EQ(legible_foreground(0x808080, 0x888888), kBlack);
}

TEST(Colour, BisectionEdges) {
    // Every blend meets the condition: the last probe (1/4096 of the way)
    // rounds back to `from`.
    EXPECT_EQ(bisect_contrast(kBlack, kWhite, kBlack, 1.f), kBlack);
    // Even `to` falls short: `to` unchanged.
    EXPECT_EQ(bisect_contrast(kBlack, 0x101010, kBlack, 7.f), 0x101010u);
    // A real bisection meets its target and is near the boundary.
    Rgb r = bisect_contrast(0xffffff, 0x000000, 0x000000, 4.6f);
    EXPECT_LE(contrast(r, kBlack), 4.7f);
    EXPECT_GE(contrast(r, kBlack), 4.5f);
}

TEST(Colour, ExtremeFallingShortIsReturned) {
    // Neither black nor white reaches 7 on mid grey; black reads better.
    EXPECT_EQ(legible_ink(0x777777, 0x777777, 7.f), kBlack);
    EXPECT_EQ(ink_on(0x777777, 0x777777, 7.f), kBlack);
}

TEST(Colour, WashOfAFailingInkIsLegibleInk) {
    for (Rgb ink : {0x222222u, 0x303030u, 0x0000ffu})
        EXPECT_EQ(wash(kBlack, ink, 4.5f), legible_ink(kBlack, ink, 4.5f));
    // A passing ink is faded toward the background but still meets the target.
    Rgb w = wash(kBlack, kWhite, 3.f);
    EXPECT_GE(contrast(w, kBlack), 3.f);
    EXPECT_LT(contrast(w, kBlack), 3.1f);
}

TEST(Colour, RestingInkOfWhiteOnBlack) {
    auto h = resting_ink(to_hsla(kWhite), to_hsla(kBlack), to_hsla(kBlack));
    EXPECT_EQ(from_hsla(h), 0x8c8c8cu);
    EXPECT_EQ(h.a, 1.f);
}

TEST(Colour, HslaRoundTrips) {
    for (Rgb c : {0x000000u, 0xffffffu, 0xff0000u, 0x00ff00u, 0x0000ffu, 0x19aad8u, 0x8c8c8cu, 0xfe8019u, 0xff00ffu})
        EXPECT_EQ(from_hsla(to_hsla(c)), c) << std::hex << c;
    auto red = to_hsla(0xff0000);
    EXPECT_FLOAT_EQ(red.h, 0);
    EXPECT_FLOAT_EQ(red.s, 1);
    EXPECT_FLOAT_EQ(red.l, 0.5f);
    // Hue exactly one turn is the same as zero.
    EXPECT_EQ(from_hsla({1.f, 1.f, 0.5f, 1.f}), 0xff0000u);
}

TEST(Colour, SteppedInkIsDistinctFromItsNeighbour) {
    // Legible on the surface but too close to the neighbour: pushed toward
    // black (the base is lighter than the neighbour).
    Rgb s = stepped_ink(0xeeeeee, 0xffffff, 0x707070, 0x777777);
    EXPECT_GE(contrast(s, 0x777777), 1.4f);
    EXPECT_LT(luminance(s), luminance(0x707070));
    // Already distinct: the legible ink itself.
    EXPECT_EQ(stepped_ink(0x000000, 0x000000, 0xffffff, 0x777777), 0xffffffu);
}

Theme theme_of(Rgb bg, Rgb fg, Rgb accent, std::optional<Rgb> cursor = {}) {
    Theme t;
    t.background = Solid{bg};
    t.foreground = fg;
    t.accent = accent;
    t.cursor = cursor;
    return t;
}

TEST(Neutrals, OfTheDarkBuiltIn) {
    Theme dark;
    for (const Theme& t : builtins())
        if (t.id == "dark") dark = t;
    Neutrals n = dark.neutrals();
    EXPECT_EQ(n.base, 0x000000u);
    EXPECT_EQ(n.text, 0xffffffu);
    EXPECT_EQ(n.surface3, 0x080808u);
    EXPECT_EQ(n.surface5, 0x0d0d0du);
    EXPECT_EQ(n.surface6, blend(0, 0xffffff, 0.06f));
    EXPECT_EQ(n.surface9, blend(0, 0xffffff, 0.09f));
    // No cursor: the caret is the accent's ink; no selection: a 20 % blend.
    EXPECT_EQ(n.caret_ink, n.accent_ink);
    EXPECT_EQ(n.selection, 0x333333u);
    EXPECT_GE(contrast(n.hint_ink, n.surface5), 1.5f);
    EXPECT_GE(contrast(n.faint_ink, n.surface5), 1.2f);
    EXPECT_GE(contrast(n.strong_ink, n.surface3), 7.f);
    EXPECT_NEAR(contrast(n.dim_ink, n.base), 4.6f, 0.1f);
}

TEST(Neutrals, IllegibleForegroundAndCursor) {
    // A foreground too close to the background gives way to the extreme.
    Theme t = theme_of(0x202020, 0x303030, 0x222222, 0x4080ff);
    Neutrals n = t.neutrals();
    EXPECT_EQ(n.text, kWhite);
    EXPECT_EQ(n.caret_ink, legible_ink(0x202020, 0x4080ff, 3.f));
    EXPECT_GE(contrast(n.accent_ink, 0x202020), 3.f);
    t.selection = 0x445566;
    EXPECT_EQ(t.neutrals().selection, 0x445566u);
}

TEST(Neutrals, ClearInkMeetsTheTargetOnAllThreeSurfaces) {
    Rgb bg = 0xfafafa, fg = 0x383a42;
    Rgb ink = Theme::clear_ink(bg, fg, 0xc18401, 4.5f);
    Rgb text = legible_foreground(bg, fg);
    for (Rgb s : {bg, blend(bg, text, 0.03f), blend(bg, text, 0.05f)}) EXPECT_GE(contrast(ink, s), 4.5f);
    // An ink that already passes everywhere is kept.
    EXPECT_EQ(Theme::clear_ink(kBlack, kWhite, 0xff8272, 4.5f), 0xff8272u);
}

}  // namespace
}  // namespace lorv_app::theme
