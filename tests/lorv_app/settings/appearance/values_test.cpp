// The Appearance page's limits and value texts: steppers clamp instead of
// refusing, the blink interval reads a stored nonsense value as its
// default, the opacity label is a whole percentage, and the ligatures
// switch reads and writes the font features as the configuration holds
// them.

#include "lorv_app/settings/appearance/values.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

namespace ap = lorv_app::settings::appearance;
namespace cfg = lorv_core::config;

TEST(AppearanceValues, SteppersStayWithinTheirLimits) {
    struct Case {
        float asked, line_height, ui_font;
    };
    const Case cases[] = {{0.45f, 0.5f, 12}, {1.45f, 1.45f, 12}, {4.05f, 4.0f, 12}, {25, 4.0f, 24}, {16, 4.0f, 16}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ap::clamp_line_height(c.asked), c.line_height) << c.asked;
        EXPECT_FLOAT_EQ(ap::clamp_ui_font_size(c.asked), c.ui_font) << c.asked;
    }
    // A step from the default line height shows as the next twentieth, and
    // steps do not drift off the hundredths.
    EXPECT_EQ(ap::two_decimals(ap::clamp_line_height(ap::step_hundredths(1.4f, ap::kLineHeightStep))), "1.45");
    float v = 1.4f;
    for (int i = 0; i < 4; ++i) v = ap::step_hundredths(v, ap::kLineHeightStep);
    EXPECT_EQ(v, 1.6f);
    EXPECT_EQ(ap::step_hundredths(0.53, 0.05), 0.58);
    EXPECT_EQ(ap::two_decimals(ap::clamp_line_height(0.5f - ap::kLineHeightStep)), "0.50");
}

TEST(AppearanceValues, TheBlinkIntervalReadsNonsenseAsItsDefault) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {{0.05, 0.1}, {0.1 - 0.05, 0.1}, {2.05, 2.0}, {0.58, 0.58}, {nan, 0.53}, {inf, 0.53}, {0, 0.53}, {-1, 0.53}};
    for (auto [asked, got] : cases) EXPECT_DOUBLE_EQ(ap::clamp_blink_interval(asked), got) << asked;
    EXPECT_EQ(ap::seconds_text(0.53), "0.53s");
}

TEST(AppearanceValues, TheOpacityLabelIsAWholePercentage) {
    const std::pair<float, const char*> cases[] = {{0.56999996f, "57%"}, {0.85f, "85%"}, {0.2f, "20%"}, {1.f, "100%"}, {0.906f, "91%"}};
    for (auto [o, label] : cases) EXPECT_EQ(ap::opacity_label(o), label) << o;
    EXPECT_FLOAT_EQ(ap::clamp_window_opacity(0.1f), 0.2f);
    EXPECT_FLOAT_EQ(ap::clamp_window_opacity(1.5f), 1.f);
    EXPECT_EQ(ap::shortest(18), "18");
    EXPECT_EQ(ap::shortest(18.5f), "18.5");
}

TEST(AppearanceValues, LigaturesReadFromTheFeaturesAsConfigured) {
    using L = cfg::FontFeatures::List;
    const std::pair<std::optional<L>, bool> cases[] = {
        {std::nullopt, false},
        {L{{"calt", 0}, {"liga", 1}}, true},
        {L{{"calt", 2}}, false},
        {L{{"calt", 1}}, true},
        // Only the first calt counts.
        {L{{"calt", 0}, {"calt", 1}}, false},
        {L{{"liga", 0}, {"ss01", 1}}, false},
        {L{}, false},
    };
    for (const auto& [list, on] : cases) {
        std::optional<cfg::FontFeatures> f;
        if (list) f = cfg::FontFeatures(*list);
        EXPECT_EQ(ap::ligatures_on(f), on);
    }
    // On writes calt then liga, whatever was there; off drops every feature.
    EXPECT_EQ(ap::ligature_features(true)->list(), (L{{"calt", 1}, {"liga", 1}}));
    EXPECT_FALSE(ap::ligature_features(false));
}

TEST(AppearanceValues, TheFontListHoldsTheConfiguredFamiliesSorted) {
    const auto fonts = ap::font_list({"Noto Mono", "DejaVu Sans Mono", "Noto Mono"}, "Missing Mono", std::string("Aardvark UI"));
    EXPECT_EQ(fonts, (std::vector<std::string>{"Aardvark UI", "DejaVu Sans Mono", "Missing Mono", "Noto Mono"}));
    // Installed families are not added twice.
    EXPECT_EQ(ap::font_list({"A", "B"}, "B", std::nullopt), (std::vector<std::string>{"A", "B"}));
    // Behind a Default row: a family that is not listed shows as Default.
    EXPECT_EQ(ap::family_row(fonts, std::string("Noto Mono")), 4u);
    EXPECT_EQ(ap::family_row(fonts, std::string("Not Installed")), 0u);
    EXPECT_EQ(ap::family_row(fonts, std::nullopt), 0u);
}

}  // namespace
