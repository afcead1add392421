#pragma once
// Colours: HSLA as the interface states them (hue in turns 0..1), 8-bit RGBA
// for backends and text output, and linear gradients.

#include <cstdint>
#include <string>
#include <vector>

namespace lorv::ui {

struct Rgba;

// Hue in turns (0..1), saturation, lightness and alpha in 0..1.
struct Hsla {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 0;

    Rgba to_rgba() const;
    Hsla with_alpha(float alpha) const { return {h, s, l, alpha}; }
    // Alpha scaled by `factor` ("the accent colour at 0.15 of its alpha").
    Hsla opacity(float factor) const { return {h, s, l, a * factor}; }
    bool transparent() const { return a <= 0; }
    bool operator==(const Hsla&) const = default;
};

// Straight (not premultiplied) 8-bit channels.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;

    Hsla to_hsla() const;
    // "#rrggbbaa"
    std::string hex() const;
    bool operator==(const Rgba&) const = default;
};

Hsla hsla(float h, float s, float l, float a);
// 0xRRGGBB, opaque.
Hsla rgb(std::uint32_t rgb);
// 0xRRGGBBAA.
Hsla rgba(std::uint32_t rgba);
inline Hsla transparent_black() { return {0, 0, 0, 0}; }
inline Hsla black() { return {0, 0, 0, 1}; }
inline Hsla white() { return {0, 0, 1, 1}; }

// Source-over compositing of `top` onto `bottom`, in RGB.
Hsla blend(Hsla bottom, Hsla top);

struct GradientStop {
    Hsla color;
    float position = 0;  // 0..1 along the gradient line
    bool operator==(const GradientStop&) const = default;
};

// A linear gradient at an angle in degrees, CSS convention: 0 points up,
// 90 points right (left to right).
struct LinearGradient {
    float angle_deg = 180;
    std::vector<GradientStop> stops;
    bool operator==(const LinearGradient&) const = default;
};

LinearGradient linear_gradient(float angle_deg, GradientStop from, GradientStop to);

// A fill is either one colour or a gradient.
struct Fill {
    enum class Kind : std::uint8_t { None,
                                     Solid,
                                     Gradient };
    Kind kind = Kind::None;
    Hsla color;
    LinearGradient gradient;

    Fill() = default;
    Fill(Hsla c) : kind(c.a > 0 ? Kind::Solid : Kind::None), color(c) {}
    Fill(LinearGradient g) : kind(Kind::Gradient), gradient(std::move(g)) {}
    bool visible() const { return kind != Kind::None; }
    bool operator==(const Fill&) const = default;
};

// Text form of a colour for logs and recordings: "#rrggbbaa".
std::string to_string(const Hsla& c);
std::string to_string(const Fill& f);

}  // namespace lorv::ui
