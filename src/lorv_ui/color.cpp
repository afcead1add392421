/*
 * Converts colours between floating-point HSLA and 8-bit RGBA, and builds blending and text output
 * on those two conversions. Colours given as packed integers are split into bytes and stored as
 * HSLA. Whatever passes through the byte form is clamped and rounded to 1/255 steps, so a round
 * trip can shift a value slightly.
 */
#include "lorv_ui/color.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace lorv::ui {

namespace {

// One channel of the HSL formula, with t the hue in turns shifted by a third for red and blue. One
// correction step suffices because to_rgba wraps the hue first. Pure red (h 0, s 1, l 0.5) has p 0
// and q 1: red gets t 1/3 and returns 1, green gets t 0 and returns 0.
float hue_to_channel(float p, float q, float t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.f / 6) return p + (q - p) * 6 * t;
    if (t < 1.f / 2) return q;
    if (t < 2.f / 3) return p + (q - p) * (2.f / 3 - t) * 6;
    return p;
}

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

}  // namespace

Rgba Hsla::to_rgba() const {
    // Wraps the hue into one turn: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    float hh = h - std::floor(h);
    float ss = std::clamp(s, 0.f, 1.f), ll = std::clamp(l, 0.f, 1.f);
    float r, g, b;
    if (ss == 0) {
        r = g = b = ll;
    } else {
        float q = ll < 0.5f ? ll * (1 + ss) : ll + ss - ll * ss;
        float p = 2 * ll - q;
        r = hue_to_channel(p, q, hh + 1.f / 3);
        g = hue_to_channel(p, q, hh);
        b = hue_to_channel(p, q, hh - 1.f / 3);
    }
    return {to_byte(r), to_byte(g), to_byte(b), to_byte(a)};
}

Hsla Rgba::to_hsla() const {
    float rf = r / 255.f, gf = g / 255.f, bf = b / 255.f;
    float mx = std::max({rf, gf, bf}), mn = std::min({rf, gf, bf});
    float l = (mx + mn) / 2, h = 0, s = 0;
    float d = mx - mn;
    // Greys skip this block, which would divide by zero, and keep hue and saturation 0.
    if (d > 0) {
        s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
        if (mx == rf)
            h = (gf - bf) / d + (gf < bf ? 6 : 0);
        else if (mx == gf)
            h = (bf - rf) / d + 2;
        else
            h = (rf - gf) / d + 4;
        h /= 6;
    }
    return {h, s, l, a / 255.f};
}

std::string Rgba::hex() const { return fmt::format("#{:02x}{:02x}{:02x}{:02x}", r, g, b, a); }

Hsla hsla(float h, float s, float l, float a) { return {h, s, l, a}; }

Hsla rgb(std::uint32_t v) {
    return Rgba{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255}.to_hsla();
}

Hsla rgba(std::uint32_t v) {
    return Rgba{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}.to_hsla();
}

Hsla blend(Hsla bottom, Hsla top) {
    Rgba b = bottom.to_rgba(), t = top.to_rgba();
    float ta = t.a / 255.f, ba = b.a / 255.f;
    float oa = ta + ba * (1 - ta);
    // Guards the division by oa below, which turns the weighted sum back into straight channels.
    // White with alpha byte 128 over opaque black gives oa 1 and channels of 128/255, so
    // #808080ff.
    if (oa <= 0) return transparent_black();
    auto ch = [&](std::uint8_t tc, std::uint8_t bc) {
        return (tc / 255.f * ta + bc / 255.f * ba * (1 - ta)) / oa;
    };
    return Rgba{to_byte(ch(t.r, b.r)), to_byte(ch(t.g, b.g)), to_byte(ch(t.b, b.b)), to_byte(oa)}.to_hsla();
}

LinearGradient linear_gradient(float angle_deg, GradientStop from, GradientStop to) {
    return LinearGradient{angle_deg, {from, to}};
}

std::string to_string(const Hsla& c) { return c.to_rgba().hex(); }

std::string to_string(const Fill& f) {
    switch (f.kind) {
        case Fill::Kind::None: return "none";
        case Fill::Kind::Solid: return to_string(f.color);
        case Fill::Kind::Gradient: {
            std::string s = fmt::format("linear({}deg", f.gradient.angle_deg);
            for (const auto& stop : f.gradient.stops) s += fmt::format(" {}@{}", to_string(stop.color), stop.position);
            return s + ")";
        }
    }
    return "none";
}

}  // namespace lorv::ui
