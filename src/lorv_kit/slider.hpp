#pragma once
// Sliders: one value, or a range of two, on a linear or logarithmic scale
// between a minimum and a maximum. Pressing or dragging on the track moves
// the nearest thumb; the arrows move it by a step (on a log scale by 1 % of
// the track), Home and End to the ends. The caller keeps the values.

#include "lorv_kit/component.hpp"

#include <functional>
#include <optional>

namespace lorv::kit {

struct SliderScale {
    float min = 0;
    float max = 100;
    bool logarithmic = false;  // needs 0 < min < max
    float step = 0;            // 0: continuous

    // Where `value` sits along the track, 0..1.
    float fraction(float value) const;
    // The value at a fraction of the track, snapped to the step.
    float value(float fraction) const;
};

class Slider : public Component<Slider> {
public:
    explicit Slider(ui::ElementId id) : id_(std::move(id)) {}
    Slider&& scale(SliderScale s) {
        return set([&](Slider& x) { x.scale_ = s; });
    }
    Slider&& value(float v) {
        return set([&](Slider& x) { x.low_ = v; x.high_.reset(); });
    }
    Slider&& range(float low, float high) {
        return set([&](Slider& x) { x.low_ = low; x.high_ = high; });
    }
    Slider&& disabled(bool d = true) {
        return set([&](Slider& x) { x.disabled_ = d; });
    }
    // What a screen reader calls it and how it reads the value ("14 pt").
    Slider&& access_name(std::string name) {
        return set([&](Slider& x) { x.access_name_ = std::move(name); });
    }
    Slider&& value_text(std::string text) {
        return set([&](Slider& x) { x.value_text_ = std::move(text); });
    }
    // A single slider reports `low`; a range slider both ends.
    Slider&& on_change(std::function<void(float low, float high, ui::Window&, ui::App&)> f) {
        return set([&](Slider& x) { x.on_change_ = std::move(f); });
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    template <class F>
    Slider&& set(F&& f) {
        f(*this);
        return std::move(*this);
    }
    ui::ElementId id_;
    std::string access_name_, value_text_;
    SliderScale scale_;
    float low_ = 0;
    std::optional<float> high_;
    bool disabled_ = false;
    std::function<void(float, float, ui::Window&, ui::App&)> on_change_;
};

}  // namespace lorv::kit
