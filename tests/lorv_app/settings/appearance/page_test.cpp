// The Appearance page in a window: its sections in order, the steppers at
// their limits (saved even when the value stays), the interface font size
// that saves only a change, the transparency overrides and the way back to
// the theme's own, and the cursor controls reaching the window's panes.

#include "appearance_fixture.hpp"
#include "lorv_app/settings/appearance/page.hpp"
#include "lorv_app/settings/rows.hpp"
#include "lorv_app/settings/appearance/sections.hpp"
#include "lorv_app/settings/appearance/typography.hpp"
#include "lorv_app/settings/appearance/values.hpp"
#include "lorv_kit/slider.hpp"

namespace {

using namespace appearance_testing;
namespace cfg = lorv_core::config;

class AppearancePage : public AppearanceTest {
protected:
    int writes_after(const std::function<void()>& f) {
        settle();
        const int before = *writes;
        f();
        settle();
        return *writes - before;
    }
    std::size_t index_of(const std::string& needle) {
        const auto lines = scene();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(needle) != std::string::npos) return i;
        return lines.size();
    }
};

TEST_F(AppearancePage, ItsSectionsComeInOrder) {
    const char* headers[] = {"\"Theme\"", "\"Transparency\"", "\"Language\"", "\"Typography\"", "\"Cursor\"", "\"Tabs\""};
    std::size_t last = 0;
    for (const char* h : headers) {
        const std::size_t at = index_of(h);
        ASSERT_LT(at, scene().size()) << h;
        EXPECT_GE(at, last) << h;
        last = at;
    }
    // Closed settings draw nothing of it.
    on_root([](rv::RootView& r, auto& cx) { st::close_settings_checked(r, *cx.app().window(r.window_id()), cx); });
    EXPECT_FALSE(shows("\"Typography\""));
}

TEST_F(AppearancePage, TheTerminalFontSizeStaysWithinItsLimitsAndIsSavedAnyway) {
    on_state([](w::LorvApp& s, auto& cx) { s.set_font_size(256, cx); });
    EXPECT_EQ(writes_after([&] { on_state([](w::LorvApp& s, auto& cx) { s.set_font_size(s.font_size + 1, cx); }); }), 1);
    EXPECT_FLOAT_EQ(saved().font_size, 256);
    on_state([](w::LorvApp& s, auto& cx) { s.set_font_size(3, cx); });
    EXPECT_FLOAT_EQ(saved().font_size, 4);
    EXPECT_TRUE(shows("\"4\""));
}

// Every window reapplies a font size set in one: the configuration is
// taken for writing, which runs its observers.
TEST_F(AppearancePage, AFontSizeReachesEveryWindowThroughTheConfiguration) {
    auto seen = std::make_shared<int>(0);
    auto observer = app.observe_global<lorv_app::config::Config>([seen](App&) { ++*seen; });
    on_state([](w::LorvApp& s, auto& cx) { s.set_font_size(21, cx); });
    frame();
    EXPECT_GE(*seen, 1);
}

// Clicks that come faster than the window draws each take one step.
TEST_F(AppearancePage, ClicksBetweenFramesEachStep) {
    on_state([](w::LorvApp& s, auto& cx) { s.set_font_size(15, cx); });
    // The first "+" of the page is the font size stepper's.
    float x = 0, y = 0;
    for (const auto& l : scene())
        if (l.find("\"+\"") != std::string::npos && std::sscanf(l.c_str(), "text %f,%f", &x, &y) == 2) break;
    ASSERT_GT(x, 0);
    const Point at{x + 3, y - 4};
    for (int i = 0; i < 3; ++i) {
        tw().simulate(MouseDownEvent{MouseButton::Left, at, {}, 1, false});
        tw().simulate(MouseUpEvent{MouseButton::Left, at, {}, 1});
    }
    frame();
    EXPECT_FLOAT_EQ(st().font_size, 18);
}

TEST_F(AppearancePage, LineHeightStepsByTwentiethsWithinItsLimits) {
    ap::set_line_height(app, window_id, 1.4f + 0.05f);
    EXPECT_TRUE(shows("\"1.45\""));
    ap::set_line_height(app, window_id, 0.45f);
    EXPECT_FLOAT_EQ(saved().line_height, 0.5f);
    EXPECT_EQ(writes_after([&] { ap::set_line_height(app, window_id, 0.45f); }), 1);
}

TEST_F(AppearancePage, TheInterfaceFontSizeSavesOnlyAChange) {
    EXPECT_EQ(writes_after([&] { ap::step_ui_font_size(app, window_id, std::nullopt); }), 0);
    config().ui_font_size = 24;
    EXPECT_EQ(writes_after([&] { ap::step_ui_font_size(app, window_id, 1.f); }), 0);
    EXPECT_EQ(writes_after([&] { ap::step_ui_font_size(app, window_id, -1.f); }), 1);
    EXPECT_FLOAT_EQ(saved().ui_font_size, 23);
}

TEST_F(AppearancePage, TheBlinkIntervalIsSavedAtItsBounds) {
    config().cursor_blink_interval_secs = 0.1;
    EXPECT_EQ(writes_after([&] { ap::step_blink_interval(app, window_id, -0.05); }), 1);
    EXPECT_DOUBLE_EQ(saved().cursor_blink_interval_secs, 0.1);
    config().cursor_blink_interval_secs = std::numeric_limits<double>::quiet_NaN();
    ap::step_blink_interval(app, window_id, 0.05);
    EXPECT_DOUBLE_EQ(saved().cursor_blink_interval_secs, 0.53);
    EXPECT_TRUE(shows("\"0.53s\""));
}

TEST_F(AppearancePage, TransparencyOverridesAndTheWayBackToTheTheme) {
    // Neither key: the theme's own opacity, and no way back to show.
    EXPECT_FALSE(shows("\"Follow theme\""));
    EXPECT_TRUE(shows("\"" + ap::opacity_label(th::by_id(app, in_force()).opacity.value_or(1)) + "\""));
    ap::set_window_opacity(app, window_id, 0.1f);
    EXPECT_EQ(saved().window_opacity, 0.2f);
    EXPECT_TRUE(shows("\"20%\""));
    EXPECT_TRUE(shows("\"Follow theme\""));
    ap::follow_theme_transparency(app, window_id);
    const cfg::Config back = saved();
    EXPECT_FALSE(back.window_opacity);
    EXPECT_FALSE(back.window_blur);
    EXPECT_FALSE(shows("\"Follow theme\""));
    // The blur switch shows the theme's flag until it is set; setting it to
    // what the theme has still stores it.
    const bool theme_blur = ap::effective_window_blur(app);
    ap::set_window_blur(app, window_id, theme_blur);
    EXPECT_EQ(saved().window_blur, theme_blur);
    EXPECT_TRUE(shows("\"Follow theme\""));
}

// The slider's steps land beside the hundredths in floating point (0.2 +
// 54 x 0.01 is 0.73999995): what is saved is the percentage its label shows.
TEST_F(AppearancePage, OpacityIsSavedAsThePercentageShown) {
    const lorv::kit::SliderScale scale{ap::kMinOpacity, ap::kMaxOpacity, false, 0.01f};
    for (int percent = 20; percent <= 100; ++percent) {
        const float from_slider = scale.value((percent / 100.f - ap::kMinOpacity) / (ap::kMaxOpacity - ap::kMinOpacity));
        ap::set_window_opacity(app, window_id, from_slider);
        const float want = static_cast<float>(percent) / 100.f;
        EXPECT_EQ(saved().window_opacity, want) << percent << "% from " << from_slider;
        EXPECT_EQ(ap::opacity_label(*saved().window_opacity), std::to_string(percent) + "%");
    }
}

TEST_F(AppearancePage, SearchingFindsRowsByTheirKeywordsOnly) {
    for (char ch : std::string("beam")) key(std::string(1, ch).c_str(), std::string(1, ch));
    EXPECT_EQ(st::row_look(st::SettingsSection::Appearance, "Cursor shape", "beam"), st::RowLook::Tinted);
    EXPECT_EQ(st::row_look(st::SettingsSection::Appearance, "Interface font size", "retina"), st::RowLook::Plain);
}

}  // namespace
