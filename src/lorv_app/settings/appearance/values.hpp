#pragma once
// The page's values and their limits: each stepper's next value and how it
// is shown, the opacity label, whether the font features read as
// ligatures on, and the font list of the drop-downs. Pure; the handlers
// store what these give.

#include <optional>
#include <string>
#include <vector>

#include "lorv_core/config/config.hpp"

namespace lorv_app::settings::appearance {

inline constexpr float kMinFontSize = 4, kMaxFontSize = 256;
inline constexpr float kMinLineHeight = 0.5f, kMaxLineHeight = 4.0f, kLineHeightStep = 0.05f;
inline constexpr float kMinUiFontSize = 12, kMaxUiFontSize = 24;
inline constexpr double kMinBlink = 0.1, kMaxBlink = 2.0, kBlinkStep = 0.05;
inline constexpr float kMinOpacity = 0.2f, kMaxOpacity = 1.0f;

// A step of a value shown with two decimals, kept on the hundredths so
// that repeated steps do not drift (1.4 + 4 × 0.05 is 1.6, not 1.5999998).
float step_hundredths(float v, float delta);
double step_hundredths(double v, double delta);
float clamp_line_height(float v);
float clamp_ui_font_size(float v);
// A stored interval that is not finite or not above 0 reads as the default.
double clamp_blink_interval(double v);
float clamp_window_opacity(float v);

// "18", "18.5": the shortest decimal form.
std::string shortest(float v);
// "1.40"
std::string two_decimals(float v);
// "0.53s"
std::string seconds_text(double v);
// round(opacity × 100) followed by "%".
std::string opacity_label(float opacity);

// On when the first "calt" is 1 or some "liga" is not 0.
bool ligatures_on(const std::optional<lorv_core::config::FontFeatures>& features);
// What the switch stores: calt and liga on, or no features at all.
std::optional<lorv_core::config::FontFeatures> ligature_features(bool on);

// The installed families with the configured primary and interface
// families added when missing, sorted byte-wise, each once.
std::vector<std::string> font_list(std::vector<std::string> installed, const std::string& family,
                                   const std::optional<std::string>& ui_family);
// The drop-down row of an optional family behind a Default row at 0: the
// first match shifted by one, else 0.
std::size_t family_row(const std::vector<std::string>& fonts, const std::optional<std::string>& family);

}  // namespace lorv_app::settings::appearance
