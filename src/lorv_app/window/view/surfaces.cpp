/*
 * Works out how translucent the window is and builds the picture and tint layers that go behind
 * its content. The painted opacity is the effective one passed through the theme's clamp. The
 * overlay layers reuse the window's own picture layer, so with no picture in force they come out
 * empty.
 */
#include "lorv_app/window/view/surfaces.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/registry.hpp"

namespace lorv_app::window::view {

namespace {
using namespace lorv::ui;
namespace theme = lorv_app::theme;
}  // namespace

float effective_window_opacity(App& app) {
    // Tests whether a value is set, not its size: a configured 0 still wins over a theme's 0.8.
    if (const auto* c = app.try_global<lorv_app::config::Config>(); c && c->window_opacity) return *c->window_opacity;
    if (auto opacity = theme::by_id(app, theme::effective_preset_id(app)).opacity) return *opacity;
    return 1.f;
}

float painted_window_opacity(App& app) { return theme::clamp_opacity(effective_window_opacity(app)); }

std::optional<AnyElement> window_background_image_layer(App& app) {
    const auto* active = app.try_global<theme::ActiveBackground>();
    if (!active || !active->image) return std::nullopt;
    return AnyElement(div()
                          .position_absolute()
                          .inset(px(0))
                          .overflow_hidden()
                          .opacity(active->image->opacity)
                          .child(AnyElement(img(active->image->path).size_full().object_fit(ObjectFit::Cover))));
}

std::vector<AnyElement> overlay_surface_layers(App& app) {
    std::vector<AnyElement> out;
    auto picture = window_background_image_layer(app);
    if (!picture) return out;
    // Back to front: the tint has to follow the picture, or the picture would cover it.
    out.push_back(std::move(*picture));
    out.push_back(AnyElement(div().position_absolute().inset(px(0)).bg(theme::workspace_background(app))));
    return out;
}

}  // namespace lorv_app::window::view
