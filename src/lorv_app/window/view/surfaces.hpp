#pragma once
// What every surface of a translucent window needs: the opacity in force,
// the background picture layer, and the two layers an overlay card draws
// behind its content to show the same picture and tint as the window.

#include <optional>
#include <vector>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {

// The configured window opacity, else the theme's, else 1; unbounded (the
// window clamps it before painting).
float effective_window_opacity(lorv::ui::App& app);
// The opacity as it reaches a paint: within [0.1, 1].
float painted_window_opacity(lorv::ui::App& app);
// None when no theme is applied or it has no picture.
std::optional<lorv::ui::AnyElement> window_background_image_layer(lorv::ui::App& app);
// Empty, or the picture layer and the window fill over it.
std::vector<lorv::ui::AnyElement> overlay_surface_layers(lorv::ui::App& app);

}  // namespace lorv_app::window::view
