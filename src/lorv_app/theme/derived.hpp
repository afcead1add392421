#pragma once
// The colour globals derived once per theme application and read by views
// while they paint: the surfaces with their tints and inks, the terminal's
// sixteen colours, the accent, and the commit graph's lanes.

#include <array>

#include "lorv_app/theme/theme.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::theme {

struct Surfaces {
    Rgb scrim;
    float scrim_opacity;
    Rgb base, base_tint_118, base_tint_130, base_tint_155, base_tint_170, base_ink, base_stepped_ink;
    Rgb surface3, surface3_tint_118, surface3_tint_150, surface3_tint_175, surface3_tint_192, surface3_ink,
        surface3_stepped_ink;
    Rgb surface5, surface5_tint_118, surface5_tint_130, surface5_tint_155, surface5_tint_170, surface5_ink,
        surface5_stepped_ink;
    bool operator==(const Surfaces&) const = default;
};

struct ActivePalette {
    Ansi ansi{};
    AnsiColour neutral_tint{};
    bool operator==(const ActivePalette&) const = default;
};

struct ActiveAccent {
    Rgb accent = 0;
    bool operator==(const ActiveAccent&) const = default;
};

struct ActiveLanes {
    std::array<Rgb, 7> lanes{};
    bool operator==(const ActiveLanes&) const = default;
};

// `surface` moved toward the text until its contrast with `surface` reaches `target`.
Rgb tint(Rgb surface, Rgb text, float target);

Surfaces derive_surfaces(const Theme& theme);
// The theme's colours; with `legible` the bright ones are made to reach
// 4.5 against the background.
ActivePalette derive_palette(const Theme& theme, bool legible);
ActiveAccent derive_accent(const Theme& theme);
ActiveLanes derive_lanes(const Theme& theme);

// The dimming fill behind overlays.
lorv::ui::Hsla scrim_fill(lorv::ui::App& app);

}  // namespace lorv_app::theme
