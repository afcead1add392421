/*
 * Converts between packed RGB and HSLA and searches for colours that hold a contrast ratio.
 * luminance feeds contrast, and contrast steers the bisections in bisect_contrast and wash, from
 * which the ink functions are built. The searches measure blends already rounded to bytes, so the
 * colour returned is the very one that was tested. There is no shared state, and the probe counts
 * are fixed, which bounds the cost of a call.
 */
#include "lorv_app/theme/colour.hpp"

#include <algorithm>
#include <cmath>

namespace lorv_app::theme {

// For example, 0.5 gives 127.5, which rounds to 128.
std::uint8_t unit_to_byte(float v) {
    float x = std::round(std::clamp(v, 0.f, 1.f) * 255.f);
    return static_cast<std::uint8_t>(std::clamp(x, 0.f, 255.f));
}

namespace {

// Undoes the sRGB transfer curve. Bytes up to 10 take the straight segment, since 10 / 255 is
// about 0.0392; 11 and above take the power curve.
float linear(std::uint8_t byte) {
    float c = static_cast<float>(byte) / 255.f;
    return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The difference is signed, so channels can fall as well as rise: from 200 to 100 at 0.25 gives
// 175.
std::uint8_t mix_channel(std::uint8_t from, std::uint8_t to, float t) {
    float v = static_cast<float>(from) + static_cast<float>(int(to) - int(from)) * t;
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.f, 255.f));
}

bool meets(Rgb c, Rgb background, float target) { return contrast(c, background) >= target; }

}  // namespace

float luminance(Rgb c) {
    return 0.2126f * linear(red(c)) + 0.7152f * linear(green(c)) + 0.0722f * linear(blue(c));
}

// The order of the arguments doesn't matter, and the 0.05 terms keep the division defined when one
// colour is black.
float contrast(Rgb a, Rgb b) {
    float x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05f) / (std::min(x, y) + 0.05f);
}

Rgb blend(Rgb from, Rgb to, float t) {
    return rgb_of(mix_channel(red(from), red(to), t), mix_channel(green(from), green(to), t),
                  mix_channel(blue(from), blue(to), t));
}

Rgb stronger_extreme(Rgb background) {
    return contrast(background, kWhite) < contrast(background, kBlack) ? kBlack : kWhite;
}

Rgb bisect_contrast(Rgb from, Rgb to, Rgb background, float target) {
    const float c_to = contrast(to, background);
    const float c_from = contrast(from, background);
    const bool rising = c_to > c_from;
    // Past this test `to` lies strictly beyond the target, so hi = 1 is a valid answer from the
    // start.
    if (rising ? c_to <= target : c_to >= target) return to;
    float lo = 0, hi = 1;
    // Each probe halves the interval, leaving it 1/4096 wide. hi moves only to fractions that
    // passed the test, so returning hi, not lo, keeps the result on the required side of the
    // target.
    for (int probe = 0; probe < 12; ++probe) {
        float t = (lo + hi) / 2;
        float c = contrast(blend(from, to, t), background);
        if (rising ? c >= target : c <= target)
            hi = t;
        else
            lo = t;
    }
    return blend(from, to, hi);
}

Rgb legible_ink(Rgb background, Rgb ink, float target) {
    if (meets(ink, background, target)) return ink;
    return bisect_contrast(ink, stronger_extreme(background), background, target);
}

Rgb ink_on(Rgb background, Rgb ink, float target) {
    if (meets(ink, background, target)) return ink;
    // The ink keeps its side: darker than the background goes to black, otherwise to white. Black
    // ink on 0x202020 can't gain contrast that way (about 1.29), so the last line switches to
    // white.
    Rgb extreme = luminance(ink) < luminance(background) ? kBlack : kWhite;
    Rgb b = bisect_contrast(ink, extreme, background, target);
    return meets(b, background, target) ? b : stronger_extreme(background);
}

Rgb legible_foreground(Rgb background, Rgb foreground) {
    return contrast(background, foreground) >= 4.5f ? foreground : stronger_extreme(background);
}

Rgb wash(Rgb background, Rgb ink, float target) {
    // An ink that already falls short can't be faded, so it is strengthened instead.
    if (contrast(ink, background) < target) return legible_ink(background, ink, target);
    // At 0 the blend is the background itself, with contrast 1, and at 1 it is the ink, which
    // meets the target. hi keeps meeting it while the interval shrinks to 1/65536.
    float lo = 0, hi = 1;
    for (int probe = 0; probe < 16; ++probe) {
        float t = (lo + hi) / 2;
        if (contrast(blend(background, ink, t), background) < target)
            lo = t;
        else
            hi = t;
    }
    return blend(background, ink, hi);
}

Rgb stepped_ink(Rgb surface, Rgb base, Rgb ink, Rgb neighbour) {
    Rgb s = ink_on(surface, ink, 4.6f);
    if (contrast(s, neighbour) >= 1.4f) return s;
    // Moves the ink past the neighbour on the side away from base: lighter when base is the darker
    // of the two, darker otherwise.
    Rgb extreme = luminance(base) < luminance(neighbour) ? kWhite : kBlack;
    return bisect_contrast(s, extreme, neighbour, 1.4f);
}

lorv::ui::Hsla resting_ink(lorv::ui::Hsla text, lorv::ui::Hsla toward, lorv::ui::Hsla background) {
    Rgb t = from_hsla(text), w = from_hsla(toward), g = from_hsla(background);
    Rgb kept = blend(t, w, 0.45f);
    if (!meets(kept, g, 4.5f)) {
        // First gives back some of the fade by moving toward the full text colour; only if that
        // still falls short does legible_ink push toward black or white. The inputs' alpha is
        // ignored, and the result is opaque.
        Rgb o = bisect_contrast(kept, t, g, 4.5f);
        kept = meets(o, g, 4.5f) ? o : legible_ink(g, o, 4.5f);
    }
    return to_hsla(kept, 1);
}

Rgb clear_ink(Rgb background, Rgb foreground, Rgb ink, float target) {
    Rgb text = legible_foreground(background, foreground);
    Rgb s3 = blend(background, text, 0.03f);
    Rgb s5 = blend(background, text, 0.05f);
    // Each pass starts from the previous result and returns it unchanged if it already meets the
    // target on that surface.
    Rgb u = legible_ink(background, ink, target);
    u = legible_ink(s3, u, target);
    return legible_ink(s5, u, target);
}

lorv::ui::Hsla to_hsla(Rgb c, float alpha) {
    float r = red(c) / 255.f, g = green(c) / 255.f, b = blue(c) / 255.f;
    float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    float d = mx - mn;
    float l = (mx + mn) / 2;
    float s = 0;
    // Black and white would divide by zero here, so their saturation stays 0.
    if (l != 0 && l != 1) s = l < 0.5f ? d / (2 * l) : d / (2 - 2 * l);
    float h = 0;
    if (d != 0) {
        if (mx == r) {
            // fmod keeps the sign, so reds with more blue than green come out negative: 0xFF0080
            // gives about -0.5, then 5.5, a hue near 0.92.
            float x = std::fmod((g - b) / d, 6.f);
            if (x < 0) x += 6;
            h = x / 6;
        } else if (mx == g) {
            h = ((b - r) / d + 2) / 6;
        } else {
            h = ((r - g) / d + 4) / 6;
        }
    }
    return {h, s, l, alpha};
}

Rgb from_hsla(const lorv::ui::Hsla& c) {
    float chroma = (1 - std::fabs(2 * c.l - 1)) * c.s;
    float x = chroma * (1 - std::fabs(std::fmod(6 * c.h, 2.f) - 1));
    float m = c.l - chroma / 2;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(std::floor(6 * c.h))) {
        case 1: r = x, g = chroma; break;
        case 2: g = chroma, b = x; break;
        case 3: g = x, b = chroma; break;
        case 4: r = x, b = chroma; break;
        case 5: r = chroma, b = x; break;
        // Takes sector 0 and also a hue of exactly 1, which gives sector 6 and is red again.
        default: r = chroma, g = x; break;
    }
    return rgb_of(unit_to_byte(r + m), unit_to_byte(g + m), unit_to_byte(b + m));
}

}  // namespace lorv_app::theme
