#pragma once
// Animations by element id: the element is rebuilt each frame from the
// animation's eased progress (0 to 1) until it has run its duration. A new
// id restarts the animation; while it runs the window keeps drawing frames.
//
//   with_animation(div(), ElementId("chip-slide-3", 2), Animation{140ms, ease_out_quint},
//                  [d](Div&& el, float t) { return std::move(el).left(px((1 - t) * d)); })

#include "lorv_ui/element.hpp"
#include "lorv_ui/platform.hpp"

#include <cmath>
#include <functional>

namespace lorv::ui {

using Easing = float (*)(float);
inline float linear(float t) { return t; }
inline float ease_out_quint(float t) { return 1 - std::pow(1 - t, 5.f); }
inline float ease_in_out(float t) { return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.f) / 2; }
inline float quadratic(float t) { return t * t; }

struct Animation {
    Duration duration;
    Easing easing = linear;
    bool repeat = false;
};

// The eased progress of the animation with this id under the current
// element path; asks for another frame while it is below 1.
float animation_progress(Window& window, App& app, const ElementId& id, const Animation& a, std::uint64_t& global);
void animation_push(Window& window, std::uint64_t global);
void animation_pop(Window& window, std::uint64_t global);

template <class E>
class AnimationElement : public Element {
public:
    AnimationElement(E element, ElementId id, Animation a, std::function<E(E&&, float)> fn)
        : element_(std::move(element)), id_(std::move(id)), anim_(a), fn_(std::move(fn)) {}

    LayoutId request_layout(Window& window, App& app) override {
        float t = animation_progress(window, app, id_, anim_, global_);
        built_ = AnyElement(fn_(std::move(element_), t));
        LayoutId id = built_.request_layout(window, app);
        animation_pop(window, global_);
        return id;
    }
    void prepaint(Bounds bounds, Window& window, App& app) override {
        animation_push(window, global_);
        built_.prepaint_at(bounds.origin, window, app);
        animation_pop(window, global_);
    }
    void paint(Bounds, Window& window, App& app) override {
        animation_push(window, global_);
        built_.paint(window, app);
        animation_pop(window, global_);
    }

private:
    E element_;
    ElementId id_;
    Animation anim_;
    std::function<E(E&&, float)> fn_;
    AnyElement built_;
    std::uint64_t global_ = 0;
};

template <class E>
AnimationElement<E> with_animation(E element, ElementId id, Animation a, std::function<E(E&&, float)> fn) {
    return AnimationElement<E>(std::move(element), std::move(id), a, std::move(fn));
}

}  // namespace lorv::ui
