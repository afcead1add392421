// Applying a theme: the kit's slots and settings, the derived globals, the
// window background, the theme choice and the native appearance rule.

#include "lorv_app/theme/apply.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/window/view/open.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_ui/ui_fixture.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace lorv_app::theme {
namespace {

using lorv::kit::Slot;
using lorv::ui::WindowBackground;
using lorv_app::config::Config;

// Shared fixture of the theme tests: a test stores a configuration with `use()`, calls
// `apply_theme()`, then reads the results back through the kit's theme and the app's globals.
// Storing a configuration does not touch the theme by itself.
class ApplyTheme : public lorv::ui::testing::UiTest {
protected:
    void SetUp() override {
        // note_appearance writes into the data directory.
        lorv_testing::ScopedEnv* e = new lorv_testing::ScopedEnv("LORV_DATA_DIR", dir.path().c_str());
        env.reset(e);
    }
    // Each call starts from a default Config and replaces the whole global, so nothing carries
    // over from an earlier `use()`. A test that changes one setting must repeat the others it
    // still needs, and an empty edit puts the defaults back.
    void use(std::function<void(Config&)> edit) {
        Config c;
        edit(c);
        app.set_global(std::move(c));
    }
    const lorv::kit::Theme& kit() { return lorv::kit::Theme::of(app); }
    // A slot holds a colour and a fill, which can differ. Both helpers reduce theirs to 0xRRGGBB,
    // so a wrong alpha goes unnoticed here; opacity checks read `.a` directly.
    Rgb colour(Slot s) { return from_hsla(kit().color(s)); }
    Rgb fill(Slot s) { return from_hsla(kit().fill(s)); }
    lorv_testing::TempDir dir;
    // Declared after `dir` so that it is destroyed first: the guard on the variable goes before
    // the directory the variable names.
    std::unique_ptr<lorv_testing::ScopedEnv> env;
};

TEST_F(ApplyTheme, TheDarkBuiltIn) {
    use([](Config& c) { c.theme_preset = "dark"; });
    apply_theme(nullptr, app);
    EXPECT_TRUE(kit().is_dark());
    EXPECT_EQ(colour(Slot::Background), 0x000000u);
    EXPECT_EQ(kit().color(Slot::Background).a, 1.f);
    struct Case {
        Slot slot;
        Rgb colour;
    } cases[] = {
        {Slot::PrimaryBackground, 0xcccccc},
        {Slot::PrimaryHoverBackground, 0xb3b3b3},
        {Slot::PrimaryActiveBackground, 0xe6e6e6},
        {Slot::ScrollbarThumbBackground, 0x2e2e2e},
        {Slot::ScrollbarThumbHoverBackground, 0x575757},
        {Slot::Foreground, 0xffffff},
        {Slot::SidebarBackground, 0x080808},
        {Slot::PopoverBackground, 0x0d0d0d},
    };
    // The sidebar and popover values are white blended over black at 3 % and 5 %: 255 * 0.03 =
    // 7.65 rounds to 8 (0x08), and 255 * 0.05 = 12.75 rounds to 13 (0x0d).
    for (const Case& c : cases) EXPECT_EQ(colour(c.slot), c.colour) << lorv::kit::slot_name(c.slot);
    EXPECT_EQ(fill(Slot::SliderThumbBackground), 0xffffffu);
    EXPECT_EQ(fill(Slot::SwitchThumbBackground), 0xffffffu);
    EXPECT_EQ(fill(Slot::ButtonPrimaryBackground), 0xccccccu);
    EXPECT_TRUE(kit().color(Slot::ScrollbarBackground).transparent());
    EXPECT_EQ(kit().radius, 8);
    EXPECT_FALSE(kit().shadow);
    EXPECT_TRUE(kit().list_active_highlight);
    // The status rows: the ANSI red of `dark` already passes everywhere.
    EXPECT_EQ(colour(Slot::DangerBackground), 0xff8272u);
    EXPECT_EQ(colour(Slot::BaseRed), 0xff8272u);
    EXPECT_EQ(colour(Slot::BaseBlue), 0xa5d5feu);
    // A slot the theme does not write keeps the stock dark value.
    EXPECT_EQ(kit().slot(Slot::Chart1), lorv::kit::Theme::stock(lorv::kit::ThemeMode::Dark).slot(Slot::Chart1));

    const Surfaces& s = *app.try_global<Surfaces>();
    EXPECT_EQ(s.scrim, 0x000000u);
    EXPECT_FLOAT_EQ(s.scrim_opacity, 0.55f);
    // Each tint is named after the least contrast it must have with the base, in hundredths:
    // `base_tint_118` needs a ratio of 1.18. Only the lower bound is checked, so the exact shade
    // may change.
    for (auto [tint_value, step] : {std::pair{s.base_tint_118, 1.18f}, {s.base_tint_130, 1.3f}, {s.base_tint_155, 1.55f}, {s.base_tint_170, 1.7f}})
        EXPECT_GE(contrast(tint_value, s.base), step);
    const ActivePalette& p = *app.try_global<ActivePalette>();
    EXPECT_EQ(rgb_of(p.neutral_tint), 0x3d3d3du);
    EXPECT_EQ(app.try_global<ActiveLanes>()->lanes[6], s.base_ink);
    // The global carries the accent's ink from the theme's neutrals, not the theme's raw accent
    // colour.
    EXPECT_EQ(app.try_global<ActiveAccent>()->accent, by_id(app, "dark").neutrals().accent_ink);
    // Overlays dim with the scrim.
    EXPECT_EQ(scrim_fill(app), to_hsla(0x000000, 0.55f));
}

TEST_F(ApplyTheme, LightScrimAndLegiblePalette) {
    use([](Config& c) { c.theme_preset = "light"; });
    apply_theme(nullptr, app);
    EXPECT_FALSE(kit().is_dark());
    EXPECT_EQ(app.try_global<Surfaces>()->scrim, 0x2e2e2eu);
    EXPECT_FLOAT_EQ(app.try_global<Surfaces>()->scrim_opacity, 0.3f);
    Theme light = by_id(app, "light");
    // A copy, because the second application below installs another palette.
    const ActivePalette on = *app.try_global<ActivePalette>();
    // The legibility setting leaves the eight normal colours alone. Only the bright ones, 8 to 15,
    // are held to a contrast of 4.5 on the white background, and one that already reaches it must
    // come through unchanged.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(on.ansi[i], light.ansi[i]);
    for (std::size_t i = 8; i < 16; ++i) {
        EXPECT_GE(contrast(rgb_of(on.ansi[i]), 0xffffff), 4.5f) << i;
        if (contrast(rgb_of(light.ansi[i]), 0xffffff) >= 4.5f) {
            EXPECT_EQ(on.ansi[i], light.ansi[i]);
        }
    }
    // The preset is named again because `use()` starts from defaults. With the setting off, all
    // sixteen colours must equal the theme's own, even those below 4.5.
    use([](Config& c) {
        c.theme_preset = "light";
        c.theme_legible_palette = false;
    });
    apply_theme(nullptr, app);
    EXPECT_EQ(app.try_global<ActivePalette>()->ansi, light.ansi);
}

TEST_F(ApplyTheme, OpacityAndBackground) {
    use([](Config& c) { c.window_opacity = 0.85f; });
    apply_theme(nullptr, app);
    EXPECT_FLOAT_EQ(kit().color(Slot::Background).a, 0.85f);
    // Opacity goes into the slot's colour only; its fill stays opaque. The same split shows below:
    // the workspace lets the desktop through at 0.85, while overlays keep an alpha of 1.
    EXPECT_EQ(kit().fill(Slot::Background).a, 1.f);
    const ActiveBackground& b = *app.try_global<ActiveBackground>();
    EXPECT_TRUE(b.translucent);
    EXPECT_FLOAT_EQ(b.opacity, 0.85f);
    EXPECT_FLOAT_EQ(workspace_background(app).color.a, 0.85f);
    EXPECT_EQ(overlay_background(app).color.a, 1.f);

    use([](Config&) {});
    apply_theme(nullptr, app);
    EXPECT_FALSE(app.try_global<ActiveBackground>()->translucent);
    EXPECT_EQ(kit().color(Slot::Background).a, 1.f);

    // A value outside the range never makes an invisible or invalid window.
    for (float bad : {0.f, -3.f, std::nanf("")}) {
        // NaN needs its own handling in the code under test, since it passes through a plain
        // clamp. Both bounds below compare false for NaN, so they also prove that it was replaced
        // by a number.
        use([bad](Config& c) { c.window_opacity = bad; });
        apply_theme(nullptr, app);
        float a = kit().color(Slot::Background).a;
        EXPECT_GE(a, kMinWindowOpacity);
        EXPECT_LE(a, 1.f);
    }
}

TEST_F(ApplyTheme, BackgroundsBeforeAnyApplication) {
    // With no theme applied there is no ActiveBackground to read, so both functions fall back on
    // the kit's Background slot. The workspace keeps the slot's alpha of 0.5, and the overlay
    // raises it to 1.
    lorv::kit::Theme k = lorv::kit::Theme::stock(lorv::kit::ThemeMode::Light);
    k.set_color(Slot::Background, lorv::ui::rgb(0x123456).with_alpha(0.5f));
    app.set_global(k);
    EXPECT_EQ(workspace_background(app).color.a, 0.5f);
    EXPECT_EQ(overlay_background(app).color.a, 1.f);
}

TEST_F(ApplyTheme, GradientFills) {
    // The struct says opacity 1 while the call asks for 0.5: the argument must win, and it has to
    // reach the colour of each gradient stop.
    ActiveBackground v{std::nullopt, false, 1, Vertical{0x000000, 0xffffff}};
    auto f = window_background_with_alpha(v, 0.5f);
    ASSERT_EQ(f.kind, lorv::ui::Fill::Kind::Gradient);
    EXPECT_EQ(f.gradient.angle_deg, 180);
    EXPECT_EQ(f.gradient.stops[0].color, to_hsla(0x000000, 0.5f));
    EXPECT_EQ(f.gradient.stops[1].position, 1);
    ActiveBackground h{std::nullopt, false, 1, Horizontal{0xff0000, 0x0000ff}};
    f = window_background_with_alpha(h, 1);
    EXPECT_EQ(f.gradient.angle_deg, 90);
    EXPECT_EQ(from_hsla(f.gradient.stops[0].color), 0xff0000u);
}

TEST_F(ApplyTheme, FontFamily) {
    apply_theme(nullptr, app);
    // The stock family is kept in a global of its own, because applying a configured font
    // overwrites `font_family` in the kit. Without it there would be nothing to return to once the
    // setting is cleared.
    const std::string stock = app.try_global<StockUiFont>()->family;
    use([](Config& c) { c.ui_font_family = "   "; });
    apply_theme(nullptr, app);
    EXPECT_EQ(kit().font_family, stock);
    use([](Config& c) { c.ui_font_family = " Noto Sans "; });
    apply_theme(nullptr, app);
    // Blanks only decide whether the setting counts as empty. A name with other characters is
    // passed on as written, with its outer spaces.
    EXPECT_EQ(kit().font_family, " Noto Sans ");
    use([](Config&) {});
    apply_theme(nullptr, app);
    EXPECT_EQ(kit().font_family, stock);
}

TEST_F(ApplyTheme, WindowBackgroundIsHandedOnlyOnChange) {
    open([](lorv::ui::Window&, lorv::ui::Context<lorv::ui::testing::FnView>&) { return lorv::ui::AnyElement(lorv::ui::div()); });
    apply_theme(nullptr, app);
    // Without a window there is nothing to hand a background to, so no record of one may appear.
    EXPECT_FALSE(app.has_global<AppliedAppearance>());
    apply_theme(&window(), app);
    EXPECT_EQ(test_window().background(), WindowBackground::Transparent);
    // Unchanged: the window is not called again.
    test_window().set_background(WindowBackground::Opaque);
    // The Opaque set just above is a marker put in behind the theme's back. The theme compares
    // with what it last handed over, Transparent, and not with the window's real state, so the
    // marker survives; a needless second call would overwrite it.
    apply_theme(&window(), app);
    EXPECT_EQ(test_window().background(), WindowBackground::Opaque);
    use([](Config& c) { c.window_blur = true; });
    apply_theme(&window(), app);
    EXPECT_EQ(test_window().background(), WindowBackground::Blurred);
    // The record is kept per window id and must follow each change, or the next application would
    // compare with an outdated value.
    EXPECT_EQ(app.try_global<AppliedAppearance>()->windows.at(window_id), WindowBackground::Blurred);
}

// The alpha channel is fixed when the native window is made, so a window
// made without it is made again as the theme is applied: a second window
// flashes up in the first one's place. The interface's windows are made
// with the channel every theme gives them.
TEST_F(ApplyTheme, AWindowIsMadeWithTheAlphaChannelItsThemeGives) {
    const auto made = lorv_app::window::view::root_window_options({}).background;
    EXPECT_NE(made, WindowBackground::Opaque);
    open([](lorv::ui::Window&, lorv::ui::Context<lorv::ui::testing::FnView>&) { return lorv::ui::AnyElement(lorv::ui::div()); });
    for (const bool blur : {false, true}) {
        use([blur](Config& c) { c.window_blur = blur; });
        apply_theme(&window(), app);
        EXPECT_NE(test_window().background(), WindowBackground::Opaque) << "blur " << blur;
    }
}

TEST_F(ApplyTheme, ChoiceAndNativeAppearance) {
    use([](Config& c) {
        c.theme_follow_system = true;
        c.theme_preset = "nord";
        c.theme_preset_light = "one_light";
        c.theme_preset_dark = "dracula";
    });
    EXPECT_EQ(effective_preset_id(app), "one_light");  // never installed: light
    platform.set_appearance(lorv::ui::Appearance::Dark);
    apply_theme(nullptr, app);
    EXPECT_EQ(effective_preset_id(app), "dracula");
    // While the theme follows the system, the native appearance must not be forced: a forced one
    // would hide the desktop's own choice.
    EXPECT_EQ(app.try_global<NativeAppearance>()->forced_dark, std::nullopt);
    EXPECT_EQ(from_hsla(kit().fill(Slot::Background)), 0x282a36u);

    use([](Config& c) {
        c.theme_preset = "nord";
        c.theme_preset_dark = "dracula";
    });
    // Without `theme_follow_system` the light and dark presets are ignored, even though the
    // desktop is still dark here. The answer comes straight from the configuration, before the
    // theme is applied.
    EXPECT_EQ(effective_preset_id(app), "nord");
    apply_theme(nullptr, app);
    EXPECT_EQ(app.try_global<NativeAppearance>()->forced_dark, true);

    // Two dialogs: the native appearance stays with the system until the
    // last one closes.
    begin_system_file_dialog_appearance(app);
    begin_system_file_dialog_appearance(app);
    EXPECT_EQ(app.try_global<NativeAppearance>()->forced_dark, std::nullopt);
    // Applying a theme while a dialog is open must not force the appearance again; the depth is
    // still 2 here.
    apply_theme(nullptr, app);
    EXPECT_EQ(app.try_global<NativeAppearance>()->forced_dark, std::nullopt);
    // The depth goes from 2 to 1, so one dialog is still open and nothing is forced yet. The
    // second end brings it to 0 and restores the dark appearance of `nord`.
    end_system_file_dialog_appearance(app);
    EXPECT_EQ(app.try_global<NativeAppearance>()->forced_dark, std::nullopt);
    end_system_file_dialog_appearance(app);
    EXPECT_EQ(app.try_global<NativeAppearance>()->forced_dark, true);
    // An end without a begin leaves the counter at zero.
    end_system_file_dialog_appearance(app);
    // The counter is unsigned, so taking one from zero would wrap to a huge value and the
    // appearance would never be forced again.
    EXPECT_EQ(SYSTEM_FILE_DIALOG_DEPTH.load(), 0u);
    begin_system_file_dialog_appearance(app);
    EXPECT_EQ(SYSTEM_FILE_DIALOG_DEPTH.load(), 1u);
    // The counter is a global outside `app` and outlives this test, so it has to be back at zero
    // for the tests that follow.
    end_system_file_dialog_appearance(app);
    EXPECT_EQ(SYSTEM_FILE_DIALOG_DEPTH.load(), 0u);
}

TEST_F(ApplyTheme, SameConfigurationSameGlobals) {
    use([](Config& c) { c.theme_preset = "gruvbox_dark"; });
    apply_theme(nullptr, app);
    // `kit()` returns a reference to the live theme, so a copy is needed; otherwise the comparison
    // below would set the theme against itself. Equality shows that nothing accumulates from one
    // application to the next.
    lorv::kit::Theme first = kit();
    Surfaces s = *app.try_global<Surfaces>();
    apply_theme(nullptr, app);
    EXPECT_EQ(kit(), first);
    EXPECT_EQ(*app.try_global<Surfaces>(), s);
}

TEST_F(ApplyTheme, BackgroundImageIsReadOffTheInterfaceThread) {
    lorv_testing::write_file(dir / "sea.png", "png bytes");
    std::optional<BackgroundImageBytes> got;
    lorv::ui::Task task = load_background_image(app, dir / "sea.png", [&](BackgroundImageBytes b, lorv::ui::App&) { got = b; });
    EXPECT_FALSE(got);  // nothing is read before the background pool runs
    platform.run_until_parked();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value(), "png bytes");
    // Cleared so that the assertion after the second load cannot pass on the first result.
    // Failures arrive through the same callback as the bytes.
    got.reset();
    lorv::ui::Task fifo = load_background_image(app, "/dev/zero", [&](BackgroundImageBytes b, lorv::ui::App&) { got = b; });
    platform.run_until_parked();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->error(), "not a regular file");
}

TEST(BackgroundImage, OnlyRegularFilesOfBoundedSize) {
    lorv_testing::TempDir dir;
    lorv_testing::write_file(dir / "a.png", "png bytes");
    EXPECT_EQ(read_background_image(dir / "a.png").value(), "png bytes");
    // The device reports a size of 0 and never ends, so a size limit alone would let it through;
    // the file type has to be checked as well.
    EXPECT_EQ(read_background_image("/dev/zero").error(), "not a regular file");
    EXPECT_FALSE(read_background_image(dir / "missing.png"));
    // A FIFO is refused without being opened (opening one would block).
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(read_background_image(dir / "pipe.png").error(), "not a regular file");
    // A file above 64 MiB (sparse, so it costs no disk) is refused unread.
    std::filesystem::resize_file(dir / "a.png", (64u << 20) + 1);
    EXPECT_EQ(read_background_image(dir / "a.png").error(), "larger than 64 MiB");
}

}  // namespace
}  // namespace lorv_app::theme

#include "lorv_app/theme/follow_system.hpp"

namespace lorv_app::theme {
namespace {

// Uses the fixture from above: an unnamed namespace reopened in the same source file is the same
// namespace.
TEST_F(ApplyTheme, FollowsTheDesktopLive) {
    use([](Config& c) {
        c.theme_follow_system = true;
        c.theme_preset_light = "catppuccin_latte";
        c.theme_preset_dark = "tokyo_night";
    });
    platform.set_appearance(lorv::ui::Appearance::Light);
    open([](lorv::ui::Window&, lorv::ui::Context<lorv::ui::testing::FnView>&) { return lorv::ui::AnyElement(lorv::ui::div()); });
    // Registered before the desktop changes. After the switch to dark the test does not call
    // `apply_theme()` itself, so the new colours can only come from this subscription, once the
    // platform has run its pending work.
    follow_system_appearance(app);
    apply_theme(&window(), app);
    EXPECT_EQ(fill(Slot::Background), 0xeff1f5u);
    platform.set_appearance(lorv::ui::Appearance::Dark);
    platform.run_until_parked();
    EXPECT_TRUE(app.try_global<SystemAppearance>()->dark);
    EXPECT_EQ(fill(Slot::Background), 0x1a1b26u);
    EXPECT_TRUE(kit().is_dark());
    // Not following: the change is noted, the theme stays.
    use([](Config& c) { c.theme_preset = "nord"; });
    // The new configuration leaves `theme_follow_system` at its default, off. The subscription
    // still records the switch to light, but the background stays that of `nord`, 0x2e3440.
    apply_theme(&window(), app);
    platform.set_appearance(lorv::ui::Appearance::Light);
    platform.run_until_parked();
    EXPECT_FALSE(app.try_global<SystemAppearance>()->dark);
    EXPECT_EQ(fill(Slot::Background), 0x2e3440u);
}

}  // namespace
}  // namespace lorv_app::theme
