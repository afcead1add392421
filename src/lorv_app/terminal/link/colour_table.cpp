/*
 * Fills the 256 colours once, on first use, and hands every caller a reference to that same
 * constant table.
 */
#include "lorv_app/terminal/link/colour_table.hpp"

#include <cstdint>

namespace lorv_app::terminal::link {

namespace {

constexpr std::uint32_t kBase16[16] = {0x2c2a26, 0xec6a78, 0x8fbf6e, 0xe0b072, 0x6fa8e6, 0xc08adf, 0x5fc2c9, 0xd2cfc8,
                                       0x6b665d, 0xf5868f, 0xa8d98a, 0xefc78a, 0x8fc0f5, 0xd2a6ec, 0x84d6dc, 0xf6f3ec};
constexpr std::uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

Palette build() {
    Palette p{};
    for (int i = 0; i < 16; ++i)
        p[i] = {std::uint8_t(kBase16[i] >> 16), std::uint8_t(kBase16[i] >> 8), std::uint8_t(kBase16[i])};
    // Red varies slowest: r = 5, g = 2, b = 0 lands at 16 + 180 + 12 = 208 and gives (255, 135,
    // 0).
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) p[16 + 36 * r + 6 * g + b] = {kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
    for (int i = 0; i < 24; ++i) {
        // Runs from 8 at index 232 to 238 at index 255.
        auto v = std::uint8_t(8 + 10 * i);
        p[232 + i] = {v, v, v};
    }
    return p;
}

}  // namespace

const Palette& default_palette() {
    static const Palette p = build();
    return p;
}

}  // namespace lorv_app::terminal::link
