/*
 * Turns the time since an animation's id was first seen into eased progress. animation_progress
 * leaves the id pushed; AnimationElement pops it after layout, then pushes it again around
 * prepaint and paint.
 */
#include "lorv_ui/animation.hpp"

#include "lorv_ui/window.hpp"

#include <algorithm>

namespace lorv::ui {

namespace {
struct AnimationState {
    std::optional<Instant> start;
};
}  // namespace

float animation_progress(Window& window, App& app, const ElementId& id, const Animation& a, std::uint64_t& global) {
    global = window.push_element_id(id);
    // Without an id there is nowhere to keep a start time, so the animation counts as finished.
    if (!global) return 1;
    auto& state = window.element_state<AnimationState>(global);
    Instant now = app.now();
    if (!state.start) state.start = now;
    double total = std::chrono::duration<double>(a.duration).count();
    double elapsed = std::chrono::duration<double>(now - *state.start).count();
    double t = total > 0 ? elapsed / total : 1;
    if (a.repeat) {
        // Keeps the fraction: 350 ms into a 140 ms cycle, 2.5 becomes 0.5.
        t = t - std::floor(t);
        window.request_animation_frame();
    } else if (t < 1) {
        window.request_animation_frame();
    }
    float clamped = static_cast<float>(std::clamp(t, 0.0, 1.0));
    return a.easing ? a.easing(clamped) : clamped;
}

void animation_push(Window& window, std::uint64_t global) {
    if (global) window.push_global_id(global);
}

void animation_pop(Window& window, std::uint64_t global) {
    if (global) window.pop_element_id();
}

}  // namespace lorv::ui
