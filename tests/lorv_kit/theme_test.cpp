// The theme: its 140 named slots, the stock configurations and the global.

#include "kit_fixture.hpp"

#include <set>

namespace lorv::kit {
namespace {

// The names go into a set, where a duplicate would shrink the count, so a size of 140 shows both
// the number of slots and that no two share a name. The lookups check the way back from name to
// slot, with an empty result for an unknown one.
TEST(Theme, HasTheHundredAndFortyNamedSlotsEachOnce) {
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < kSlotCount; ++i) names.insert(slot_name(static_cast<Slot>(i)));
    EXPECT_EQ(names.size(), 140u);
    EXPECT_EQ(slot_by_name("accent.background"), Slot::AccentBackground);
    EXPECT_EQ(slot_by_name("base.cyan.light"), Slot::BaseCyanLight);
    EXPECT_EQ(slot_by_name("button.info.foreground"), Slot::ButtonInfoForeground);
    EXPECT_FALSE(slot_by_name("accent.bg"));
    // The slots an application's theme writes come first.
    EXPECT_EQ(static_cast<std::size_t>(Slot::BaseCyan), kAppliedSlotCount - 1);
    // The first slot after the applied ones. With the line above it pins the boundary from both
    // sides, so a slot added or moved across it fails here.
    EXPECT_EQ(slot_name(static_cast<Slot>(kAppliedSlotCount)), "accordion.background");
}

// Relative luminance contrast, as the legibility rules state it.
float contrast(ui::Hsla a, ui::Hsla b) {
    auto lum = [](ui::Hsla c) {
        ui::Rgba r = c.to_rgba();
        // Undoes the sRGB encoding of one channel: a straight line near black, a power curve
        // above. Luminance is a weighted sum of light, so the weights below apply only to these
        // linear values.
        auto lin = [](std::uint8_t v) {
            float s = v / 255.f;
            return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * lin(r.r) + 0.7152f * lin(r.g) + 0.0722f * lin(r.b);
    };
    // Larger over smaller, so the order of the two colors doesn't matter. White on black gives
    // 1.05 / 0.05 = 21, and equal colors give 1.
    float x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05f) / (std::min(x, y) + 0.05f);
}

class StockTheme : public ::testing::TestWithParam<ThemeMode> {};

TEST_P(StockTheme, EverySlotIsSetAndTextIsLegible) {
    Theme t = Theme::stock(GetParam());
    EXPECT_EQ(t.mode, GetParam());
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        auto s = static_cast<Slot>(i);
        if (s == Slot::ScrollbarBackground) continue;  // transparent by design
        EXPECT_GT(t.color(s).a, 0) << slot_name(s);
        // In a stock theme the fill of a slot is its plain color. The two can part only after
        // set_fill.
        EXPECT_EQ(t.color(s), t.fill(s)) << slot_name(s);
    }
    struct Pair {
        Slot fg, bg;
        float min;
    };
    // The least contrast for each pair: 7 for the main text, 4.5 for muted text, 3.5 for links and
    // for text on the status colors. A color changed in either stock theme has to keep to these,
    // as the test runs for both modes.
    const Pair pairs[] = {
        {Slot::Foreground, Slot::Background, 7},
        {Slot::MutedForeground, Slot::Background, 4.5f},
        {Slot::PopoverForeground, Slot::PopoverBackground, 7},
        {Slot::PrimaryForeground, Slot::PrimaryBackground, 7},
        {Slot::ButtonPrimaryForeground, Slot::ButtonPrimaryBackground, 7},
        {Slot::SecondaryForeground, Slot::SecondaryBackground, 7},
        {Slot::DangerForeground, Slot::DangerBackground, 3.5f},
        {Slot::SuccessForeground, Slot::SuccessBackground, 3.5f},
        {Slot::WarningForeground, Slot::WarningBackground, 3.5f},
        {Slot::InfoForeground, Slot::InfoBackground, 3.5f},
        {Slot::Link, Slot::Background, 3.5f},
        {Slot::SidebarForeground, Slot::SidebarBackground, 7},
        {Slot::TabActiveForeground, Slot::TabActiveBackground, 7},
    };
    for (const auto& p : pairs)
        EXPECT_GE(contrast(t.color(p.fg), t.color(p.bg)), p.min) << slot_name(p.fg) << " on " << slot_name(p.bg);
}

INSTANTIATE_TEST_SUITE_P(Modes, StockTheme, ::testing::Values(ThemeMode::Light, ThemeMode::Dark));

// Both a color and a fill are changed first, since a reset that left either behind would make the
// themes unequal. The last check makes sure the light and dark backgrounds differ, so that the
// switch is seen to change something.
TEST(Theme, ApplyingAStockConfigurationResetsEverySlot) {
    Theme t = Theme::stock(ThemeMode::Dark);
    t.set(Slot::Background, ui::rgb(0x123456));
    t.set_fill(Slot::ButtonPrimaryBackground, ui::rgb(0x654321));
    t.apply_stock(ThemeMode::Light);
    EXPECT_EQ(t, Theme::stock(ThemeMode::Light));
    EXPECT_NE(Theme::stock(ThemeMode::Light).color(Slot::Background), Theme::stock(ThemeMode::Dark).color(Slot::Background));
}

TEST(Theme, ShadowsFollowTheSwitch) {
    Theme t = Theme::stock(ThemeMode::Light);
    EXPECT_FALSE(t.shadow_lg().empty());
    // The switch is read when a shadow is asked for, so it takes effect on an existing theme
    // without applying it again.
    t.shadow = false;
    EXPECT_TRUE(t.shadow_md().empty());
    EXPECT_TRUE(t.shadow_xl().empty());
}

class ThemeGlobal : public testing::KitTest {};

// The fixture has already installed the dark theme. It is switched to light and init is called
// again asking for dark: the mode staying light shows that a second init doesn't overwrite the
// theme in use.
TEST_F(ThemeGlobal, InitInstallsTheStockThemeOnceAndKeepsAnExistingOne) {
    EXPECT_EQ(theme(), Theme::stock(ThemeMode::Dark));
    app.update_global<Theme>([](Theme& t, ui::App&) { t.apply_stock(ThemeMode::Light); });
    kit::init(app, ThemeMode::Dark);
    EXPECT_EQ(theme().mode, ThemeMode::Light);
}

}  // namespace
}  // namespace lorv::kit
