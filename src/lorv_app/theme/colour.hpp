#pragma once
// The colour arithmetic of themes: 24-bit colours, relative luminance, the
// contrast ratio, blends, and the derivations that keep an ink or a surface
// at a stated contrast against what it is drawn on, whatever colours a
// user's theme holds. Everything is pure and allocation-free: the terminal
// renderer calls `wash`, `contrast` and `bisect_contrast` while it paints.
//
// Arithmetic is single precision; a float becomes a channel by rounding to
// nearest, halves away from zero. Contrast targets are ratios from 1 to 21.

#include <cstdint>

#include "lorv_ui/color.hpp"

namespace lorv_app::theme {

// 0xRRGGBB; the top byte is zero.
using Rgb = std::uint32_t;

inline constexpr Rgb kBlack = 0x000000;
inline constexpr Rgb kWhite = 0xFFFFFF;

constexpr std::uint8_t red(Rgb c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr std::uint8_t green(Rgb c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t blue(Rgb c) { return static_cast<std::uint8_t>(c); }
constexpr Rgb rgb_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (Rgb(r) << 16) | (Rgb(g) << 8) | Rgb(b);
}

// A float in 0..1 as a channel: clamped, times 255, rounded half away from zero.
std::uint8_t unit_to_byte(float v);

// Relative luminance (threshold 0.03928).
float luminance(Rgb c);
// (L_max + 0.05) / (L_min + 0.05): 1 for equal luminance, 21 for black on white.
float contrast(Rgb a, Rgb b);
// Each channel moved the fraction `t` of the way from `from` to `to`.
Rgb blend(Rgb from, Rgb to, float t);
// Black when white reads worse on `background` than black, else white.
Rgb stronger_extreme(Rgb background);

// The blend of `from` toward `to` nearest `from`, among twelve bisection
// probes, whose contrast against `background` meets `target` (rises to it
// when moving toward `to` raises the contrast, falls to it otherwise); `to`
// when even `to` does not get there.
Rgb bisect_contrast(Rgb from, Rgb to, Rgb background, float target);
// `ink`, or `ink` pushed toward the stronger extreme until it meets `target`.
Rgb legible_ink(Rgb background, Rgb ink, float target);
// `ink` pushed away from the background; the stronger extreme as last resort.
Rgb ink_on(Rgb background, Rgb ink, float target);
// The foreground when it reaches 4.5 on the background, else the stronger extreme.
Rgb legible_foreground(Rgb background, Rgb foreground);
// The ink faded toward the background as far as `target` allows.
Rgb wash(Rgb background, Rgb ink, float target);
// Ink legible on `surface` (4.6) and distinct (1.4) from `neighbour`.
Rgb stepped_ink(Rgb surface, Rgb base, Rgb ink, Rgb neighbour);
// A resting label colour: `text` 45 % toward `toward`, kept at 4.5 on `background`.
lorv::ui::Hsla resting_ink(lorv::ui::Hsla text, lorv::ui::Hsla toward, lorv::ui::Hsla background);
// `ink` legible on `background` and on its two faintest surfaces (3 % and
// 5 % toward the legible foreground).
Rgb clear_ink(Rgb background, Rgb foreground, Rgb ink, float target);

// The framework's HSLA of a colour and back, by the conversions themes
// are specified with (hue a fraction of a turn).
lorv::ui::Hsla to_hsla(Rgb c, float alpha = 1);
Rgb from_hsla(const lorv::ui::Hsla& c);

}  // namespace lorv_app::theme
