/*
 * Does the arithmetic behind the page's steppers, labels and drop-downs, keeping no state between
 * calls. A step and its clamp are separate: the step functions only round, so a caller that needs
 * the limits has to clamp the result itself. font_list and family_row belong together, because a
 * family missing from the list cannot be told apart from the Default row.
 */
#include "lorv_app/settings/appearance/values.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace lorv_app::settings::appearance {

namespace cfg = lorv_core::config;

float step_hundredths(float v, float delta) { return std::round((v + delta) * 100.f) / 100.f; }
double step_hundredths(double v, double delta) { return std::round((v + delta) * 100.0) / 100.0; }

float clamp_line_height(float v) { return std::clamp(v, kMinLineHeight, kMaxLineHeight); }
float clamp_ui_font_size(float v) { return std::clamp(v, kMinUiFontSize, kMaxUiFontSize); }

double clamp_blink_interval(double v) {
    // Tested before the clamp, which would turn 0 into 0.1 rather than into the default.
    if (!std::isfinite(v) || v <= 0) return cfg::Config{}.cursor_blink_interval_secs;
    return std::clamp(v, kMinBlink, kMaxBlink);
}

float clamp_window_opacity(float v) {
    if (!std::isfinite(v)) return kMaxOpacity;
    return std::clamp(v, kMinOpacity, kMaxOpacity);
}

std::string shortest(float v) { return fmt::format("{}", v); }
std::string two_decimals(float v) { return fmt::format("{:.2f}", v); }
std::string seconds_text(double v) { return fmt::format("{:.2f}s", v); }

// 0.29f lies slightly below 0.29, so cutting off the fraction would show 28%; rounding shows 29%.
std::string opacity_label(float opacity) { return fmt::format("{}%", static_cast<long>(std::lround(opacity * 100.0))); }

bool ligatures_on(const std::optional<cfg::FontFeatures>& features) {
    if (!features) return false;
    const auto& list = features->list();
    // Just the first calt counts; with calt at 0, a liga of 1 still reads as on.
    auto calt = std::ranges::find_if(list, [](const auto& p) { return p.first == "calt"; });
    if (calt != list.end() && calt->second == 1) return true;
    return std::ranges::any_of(list, [](const auto& p) { return p.first == "liga" && p.second != 0; });
}

std::optional<cfg::FontFeatures> ligature_features(bool on) {
    if (!on) return std::nullopt;
    return cfg::FontFeatures(cfg::FontFeatures::List{{"calt", 1}, {"liga", 1}});
}

std::vector<std::string> font_list(std::vector<std::string> fonts, const std::string& family,
                                   const std::optional<std::string>& ui_family) {
    // unique drops only equal neighbours, so the sort must come first.
    std::ranges::sort(fonts);
    fonts.erase(std::unique(fonts.begin(), fonts.end()), fonts.end());
    auto add = [&](const std::string& f) {
        if (std::ranges::find(fonts, f) != fonts.end()) return;
        fonts.push_back(f);
        std::ranges::sort(fonts);
    };
    add(family);
    if (ui_family) add(*ui_family);
    return fonts;
}

std::size_t family_row(const std::vector<std::string>& fonts, const std::optional<std::string>& family) {
    if (!family) return 0;
    auto it = std::ranges::find(fonts, *family);
    // In {A, B, C}, B is at index 1 and gives row 2.
    return it == fonts.end() ? 0 : static_cast<std::size_t>(it - fonts.begin()) + 1;
}

}  // namespace lorv_app::settings::appearance
