/*
 * Turns the configuration into a pane's fonts and text sizes. Creation and later reloads share one
 * path, since from_config runs apply_config on a default state; a reload leaves the fade, snapshot
 * and cached colours as they were.
 */
#include "lorv_app/terminal/grid/grid_state.hpp"

#include "lorv_app/config/font_features.hpp"

namespace lorv_app::terminal::grid {

GridState GridState::from_config(const lorv_core::config::Config* config) {
    GridState s;
    s.apply_config(config);
    return s;
}

void GridState::apply_config(const lorv_core::config::Config* config) {
    const lorv_core::config::Config defaults;
    const auto& c = config ? *config : defaults;
    auto chain = std::make_shared<const std::vector<std::string>>(fallback_chain(c.font_family, c.font_fallbacks));
    // Left empty when nothing is configured, which build_font takes as the terminal's default
    // features.
    lorv::text::FontFeatures features;
    if (c.font_features) features = *lorv_app::config::framework_font_features(*c.font_features);
    auto font = [&](const std::string& family) {
        lorv::text::Font f;
        f.family = family;
        f.features = features;
        f.fallbacks = chain;
        return f;
    };
    fonts.regular = font(c.font_family);
    // Assigning nullopt drops a family the configuration no longer names, and paint_glyphs then
    // uses the regular one.
    fonts.bold = c.font_family_bold ? std::optional(font(*c.font_family_bold)) : std::nullopt;
    fonts.italic = c.font_family_italic ? std::optional(font(*c.font_family_italic)) : std::nullopt;
    font_size = c.font_size;
    line_height_factor = c.line_height;
}

}  // namespace lorv_app::terminal::grid
