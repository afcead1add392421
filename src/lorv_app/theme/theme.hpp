#pragma once
// The theme record: every colour theme the interface can wear, built in or
// read from a file in the themes directory, is one `Theme`. Copies are deep.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lorv_app/theme/colour.hpp"

namespace lorv_app::theme {

struct Solid {
    Rgb color = 0;
    bool operator==(const Solid&) const = default;
};
// A gradient from the top edge to the bottom edge.
struct Vertical {
    Rgb top = 0, bottom = 0;
    bool operator==(const Vertical&) const = default;
};
// A gradient from the left edge to the right edge.
struct Horizontal {
    Rgb left = 0, right = 0;
    bool operator==(const Horizontal&) const = default;
};
using Fill = std::variant<Solid, Vertical, Horizontal>;

// The solid colour, `top` or `left`.
Rgb first_colour(const Fill& fill);

struct BackgroundImage {
    std::filesystem::path path;
    // How strongly the image shows over the background colour, 0..1.
    float opacity = 0.3f;
    bool operator==(const BackgroundImage&) const = default;
};

// Red, green, blue.
using AnsiColour = std::array<std::uint8_t, 3>;
// 0-7 the normal colours, 8-15 the bright ones.
using Ansi = std::array<AnsiColour, 16>;

AnsiColour ansi_of(Rgb c);
Rgb rgb_of(const AnsiColour& c);

// The neutral inks and surfaces of a theme (surfaceN: N % of the way from
// the base toward the text).
struct Neutrals {
    Rgb base, text, hint_ink, faint_ink, surface9, surface6, dim_ink, surface5, caret_ink, selection, surface3,
        strong_ink, accent_ink;
    bool operator==(const Neutrals&) const = default;
};

struct Theme {
    std::string id;
    std::string name;
    Fill background = Solid{};
    Rgb foreground = 0;
    Rgb accent = 0;
    std::optional<Rgb> cursor;
    std::optional<Rgb> selection;
    Ansi ansi{};
    // The window opacity the theme asks for when the configuration sets none.
    std::optional<float> opacity;
    bool blur = false;
    std::optional<BackgroundImage> background_image;
    // The first background colour's luminance is below 0.5.
    bool dark = false;
    // The file a user theme was read from.
    std::optional<std::filesystem::path> path;

    // A user theme in the YAML format (extension yaml or yml, any case).
    bool editable() const;
    Neutrals neutrals() const;
    // `ink` legible on `background` and on its 3 % and 5 % surfaces.
    static Rgb clear_ink(Rgb background, Rgb foreground, Rgb ink, float target) {
        return theme::clear_ink(background, foreground, ink, target);
    }

    bool operator==(const Theme&) const = default;
};

// Whether a background reads as dark: luminance of its first colour < 0.5.
bool is_dark(const Fill& fill);

// The 13 built-in themes in registry order.
std::vector<Theme> builtins();

}  // namespace lorv_app::theme
