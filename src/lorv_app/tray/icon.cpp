/*
 * Rasterises the tray pictures pixel by pixel in plain arithmetic. The shape helpers answer for
 * single points, `coverage` averages them over a pixel's samples, and `over` stacks the layers as
 * premultiplied floats. `premultiplied_bytes` then rounds the finished canvas and `to_rgba`
 * divides the alpha back out, which has to be the last step because the blending relies on
 * premultiplied values. The functions share just constant tables, so calls do not depend on each
 * other.
 */
#include "lorv_app/tray/icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace lorv_app::tray {

namespace {

// Each pixel's coverage is sampled on a 4 x 4 grid.
constexpr int kSamples = 4;

// Colour channels already multiplied by alpha. The default is fully transparent, so a fresh canvas
// needs no clearing.
struct Premul {
    float r = 0, g = 0, b = 0, a = 0;
};

// Splits 0xRRGGBB and scales each channel by alpha: 0xd97757 at alpha 0.5 has r = 217 / 255 * 0.5,
// about 0.43.
Premul colour(std::uint32_t rgb, float alpha = 1) {
    return {static_cast<float>((rgb >> 16) & 0xff) / 255 * alpha, static_cast<float>((rgb >> 8) & 0xff) / 255 * alpha,
            static_cast<float>(rgb & 0xff) / 255 * alpha, alpha};
}

// `src` drawn over `dst` with coverage `c`.
Premul over(Premul dst, Premul src, float c) {
    // The part of `dst` that still shows. An opaque source at coverage 0.25 leaves 0.75 of it.
    // `src` is scaled by `c` alone because its alpha is already in its channels.
    const float k = 1 - src.a * c;
    return {src.r * c + dst.r * k, src.g * c + dst.g * k, src.b * c + dst.b * k, src.a * c + dst.a * k};
}

// The share of the pixel at (px, py) of a canvas scaled by `scale` that
// `inside` covers (shape coordinates).
template <class F>
float coverage(int px, int py, float scale, F inside) {
    int hits = 0;
    for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
            // Samples sit at the centres of the sub-cells, at 0.125, 0.375, 0.625 and 0.875 of the
            // pixel, and are then divided by the scale to reach shape coordinates.
            const float x = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kSamples) / scale;
            const float y = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kSamples) / scale;
            hits += inside(x, y) ? 1 : 0;
        }
    return static_cast<float>(hits) / (kSamples * kSamples);
}

bool in_rounded_rect(float x, float y, float left, float top, float w, float h, float r) {
    if (x < left || y < top || x > left + w || y > top + h) return false;
    // The nearest point of the rectangle inset by `r`; within `r` of it is inside, which rounds
    // just the corners. For the pane at (10, 30), 58 x 46 with r = 12, the point (11, 31) clamps
    // to (22, 42), and 121 + 121 > 144 puts it outside. `w` and `h` must be at least 2 * r, or the
    // clamp bounds cross.
    const float cx = std::clamp(x, left + r, left + w - r);
    const float cy = std::clamp(y, top + r, top + h - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

float distance_to_segment(float x, float y, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    // Position of the nearest point along the segment, held to its ends, so a stroke drawn by
    // distance gets round caps. The two ends must differ, or this divides by zero.
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
    const float ex = ax + t * dx - x, ey = ay + t * dy - y;
    return std::sqrt(ex * ex + ey * ey);
}

bool in_circle(float x, float y, float cx, float cy, float r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }

// Clamps before rounding, so blending error cannot wrap the byte; 0.5 becomes 128.
std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); }

std::vector<std::uint8_t> premultiplied_bytes(const std::vector<Premul>& px) {
    std::vector<std::uint8_t> out;
    out.reserve(px.size() * 4);
    for (const auto& p : px) {
        const std::uint8_t a = byte(p.a);
        // Channels never exceed alpha in a premultiplied pixel.
        for (float c : {p.r, p.g, p.b}) out.push_back(std::min(byte(c), a));
        out.push_back(a);
    }
    return out;
}

// Indexed by the numeric value of `CLIAgent`, so the rows must stay in the order of its
// enumerators. A new agent needs its row at the matching position, and the array size has to grow
// with it.
const std::array<AgentLook, 22> kLooks{{
    {"icons/agents/claude.svg", 0xd97757, 0xffffff},
    {"icons/agents/codex.svg", 0x000000, 0xffffff},
    {"icons/agents/gemini.svg", 0x4285f4, 0xffffff},
    {"icons/bot.svg", 0x14b014, 0xffffff},
    {"icons/agents/amp.svg", 0xf34e3f, 0xffffff},
    {"icons/agents/opencode.svg", 0x6e56cf, 0xffffff},
    {"icons/agents/copilot.svg", 0x8957e5, 0xffffff},
    {"icons/agents/cursor.svg", 0x9aa0a6, 0xffffff},
    {"icons/agents/goose.svg", 0x3ecc5f, 0xffffff},
    {"icons/agents/droid.svg", 0xef6f2e, 0xffffff},
    {"icons/agents/pi.svg", 0x0ea5e9, 0xffffff},
    {"icons/bot.svg", 0x16a34a, 0xffffff},
    {"icons/bot.svg", 0x8b5cf6, 0xffffff},
    {"icons/bot.svg", 0xfa520f, 0xffffff},
    {"icons/bot.svg", 0x3186ff, 0xffffff},
    {"icons/agents/grok.svg", 0x000000, 0xffffff},
    {"icons/agents/qwen.svg", 0x6d44e8, 0xffffff},
    {"icons/agents/omp.svg", 0xf97316, 0xffffff},
    {"icons/agents/kimi.svg", 0x027aff, 0xffffff},
    {"icons/agents/traecli.svg", 0x000000, 0x32f08c},
    {"icons/agents/qodercli.svg", 0xffffff, 0x000000},
    {"icons/agents/crush.svg", 0x6b50ff, 0xffffff},
}};

// None for Idle, which makes `agent_avatar` leave the disc whole, with neither gap nor dot.
std::optional<std::uint32_t> badge_colour(AgentStatus status) {
    switch (status) {
        case AgentStatus::Working: return 0x3b82f6;
        case AgentStatus::Waiting: return 0xf59e0b;
        case AgentStatus::Done: return 0x22c55e;
        case AgentStatus::Idle: break;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> to_rgba(const std::vector<std::uint8_t>& premultiplied) {
    std::vector<std::uint8_t> out(premultiplied);
    // The bound is written as `i + 3 < size` so that an empty buffer does not underflow; trailing
    // bytes short of a whole pixel are copied unchanged.
    for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
        const std::uint8_t a = out[i + 3];
        if (a == 255) continue;
        if (a == 0) {
            out[i] = out[i + 1] = out[i + 2] = 0;
            continue;
        }
        // Undoes the multiplication, rounding to nearest: alpha 51 gives f = 0.2, so a channel of
        // 10 becomes 50. A channel greater than its alpha would pass 255 and is capped there.
        const double f = a / 255.0;
        for (std::size_t c = 0; c < 3; ++c)
            out[i + c] = static_cast<std::uint8_t>(std::min(255.0, std::trunc(out[i + c] / f + 0.5)));
    }
    return out;
}

// Both panes have the same colour, so only alpha is summed over the samples and the colour is
// applied once per pixel. At 36 / 96 = 0.375 pixels per unit, one pixel spans about 2.67 units.
lorv::ui::RgbaImage tray_glyph(std::uint32_t rgb) {
    // The glyph is laid out on a 96-unit square.
    constexpr float kScale = static_cast<float>(kGlyphSize) / 96;
    std::vector<Premul> px(kGlyphSize * kGlyphSize);
    for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x) {
            // Alpha of the two panes seen through the chevron mask, sampled.
            float alpha = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float ux = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamples) / kScale;
                    const float uy = (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples) / kScale;
                    // Two strokes meeting at (35, 53), each 7 units wide; the smaller distance
                    // joins them without a seam.
                    const bool chevron = std::min(distance_to_segment(ux, uy, 24, 42, 35, 53),
                                                  distance_to_segment(ux, uy, 35, 53, 24, 64)) <= 3.5f;
                    // A skipped sample adds no alpha but still counts in the divisor, so the
                    // chevron is cut through both panes.
                    if (chevron) continue;
                    const float back = in_rounded_rect(ux, uy, 28, 16, 58, 46, 12) ? 0.35f : 0;
                    const float front = in_rounded_rect(ux, uy, 10, 30, 58, 46, 12) ? 1.f : 0;
                    // The front pane hides the back one completely where they overlap. With 8
                    // samples in front, 4 in the back pane alone and 4 empty, the pixel's alpha is
                    // (8 + 4 * 0.35) / 16 = 0.5875.
                    alpha += front + back * (1 - front);
                }
            px[y * kGlyphSize + x] = colour(rgb, alpha / (kSamples * kSamples));
        }
    return {kGlyphSize, kGlyphSize, to_rgba(premultiplied_bytes(px))};
}

const AgentLook& agent_look(CLIAgent agent) {
    // A value past the table gets the last row, so `at` does not throw.
    return kLooks.at(std::min<std::size_t>(static_cast<std::size_t>(agent), kLooks.size() - 1));
}

std::optional<lorv::ui::RgbaImage> agent_avatar(CLIAgent agent, AgentStatus status, const LogoMask& logo) {
    const AgentLook& look = agent_look(agent);
    auto mask = logo ? logo(look.icon_asset, kAvatarLogoSize) : std::nullopt;
    // The mask is indexed without further checks below, so it must hold exactly 19 * 19 = 361
    // bytes.
    if (!mask || mask->size() != static_cast<std::size_t>(kAvatarLogoSize * kAvatarLogoSize)) return std::nullopt;
    // The logo covers pixels 6 to 24 of 32, leaving 6 before it and 7 after.
    constexpr float kLogoAt = 6;
    // The cleared circle is about 2.4 pixels wider in radius than the dot, which leaves a
    // transparent ring between dot and disc.
    constexpr float kBadge = 25.6f, kCleared = 7.888f, kDot = 5.44f;
    const auto badge = badge_colour(status);
    std::vector<Premul> px(kAvatarSize * kAvatarSize);
    for (int y = 0; y < kAvatarSize; ++y)
        for (int x = 0; x < kAvatarSize; ++x) {
            Premul p;
            p = over(p, colour(look.disc), coverage(x, y, 1, [](float u, float v) { return in_circle(u, v, 16, 16, 16); }));
            const int lx = x - static_cast<int>(kLogoAt), ly = y - static_cast<int>(kLogoAt);
            if (lx >= 0 && ly >= 0 && lx < kAvatarLogoSize && ly < kAvatarLogoSize)
                p = over(p, colour(look.glyph), static_cast<float>((*mask)[ly * kAvatarLogoSize + lx]) / 255);
            if (badge) {
                const float cleared = coverage(x, y, 1, [&](float u, float v) { return in_circle(u, v, kBadge, kBadge, kCleared); });
                // All four channels shrink together to keep the pixel premultiplied. This must
                // come after the logo and before the dot: the gap cuts through both layers below,
                // and the dot is then drawn into it.
                p = {p.r * (1 - cleared), p.g * (1 - cleared), p.b * (1 - cleared), p.a * (1 - cleared)};
                p = over(p, colour(*badge), coverage(x, y, 1, [&](float u, float v) { return in_circle(u, v, kBadge, kBadge, kDot); }));
            }
            px[y * kAvatarSize + x] = p;
        }
    return lorv::ui::RgbaImage{kAvatarSize, kAvatarSize, to_rgba(premultiplied_bytes(px))};
}

}  // namespace lorv_app::tray
