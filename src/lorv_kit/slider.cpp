/*
 * Maps values to fractions of the track with `SliderScale`, places one or two thumbs by them, and
 * turns pointer and key input back into values for `on_change_`. The values belong to the caller:
 * handlers work from the `low_` and `high_` of their render, and a thumb moves once the caller
 * renders with new ones. Between frames only `Drag` is kept, holding the track's painted bounds
 * and the thumb in hand. A press sets that thumb, which makes the next render listen for moves and
 * the release on the whole window.
 */
#include "lorv_kit/slider.hpp"
#include "lorv_kit/tab_stop.hpp"

#include "lorv_kit/focus_ring.hpp"

#include "lorv_kit/theme.hpp"

#include <cmath>

namespace lorv::kit {

namespace {
// The box pads each side by half of this, 7 px, so a thumb at either end of the track stays inside
// it.
constexpr float kThumb = 14;
constexpr float kRingGap = 4;

// `track` is renewed at each paint. `thumb` is set from press to release, and its being set is
// what marks a drag.
struct Drag {
    ui::Bounds track;
    // Which thumb the press took: 0 the low one, 1 the high one.
    std::optional<int> thumb;
};
}  // namespace

// An empty range gives 0 rather than a division by zero. The logarithmic form needs a positive
// minimum and is linear otherwise: from 1 to 100, the value 10 sits at 0.5.
float SliderScale::fraction(float v) const {
    if (!(max > min)) return 0;
    float f;
    if (logarithmic && min > 0)
        f = std::log(std::max(v, min) / min) / std::log(max / min);
    else
        f = (v - min) / (max - min);
    return std::clamp(std::isfinite(f) ? f : 0.f, 0.f, 1.f);
}

// The inverse of `fraction`, with the same fallback to linear. Steps count from `min`, and the
// last clamp catches rounding past the end: 0 to 10 in steps of 4 at fraction 1 rounds to 12, then
// becomes 10.
float SliderScale::value(float f) const {
    f = std::clamp(f, 0.f, 1.f);
    float v = logarithmic && min > 0 && max > min ? min * std::pow(max / min, f) : min + (max - min) * f;
    if (step > 0) v = min + std::round((v - min) / step) * step;
    return std::clamp(v, min, max);
}

ui::AnyElement Slider::render(ui::Window& window, ui::App& app) {
    const Theme& t = Theme::of(app);
    auto drag = window.use_keyed_state<Drag>(id_, app, [](ui::App&) { return Drag{}; });
    ui::FocusHandle focus = keyed_focus(window, app, ui::ElementId(id_.name + "-focus", id_.index.value_or(0)));
    const bool focused = focus.is_focused(window);
    const float lo = scale_.fraction(low_), hi = high_ ? scale_.fraction(*high_) : lo;
    const bool range = high_.has_value();

    // A single value fills from the left edge, a range only between its thumbs: 0.2 and 0.7 give
    // left 20 % and width 50 %.
    auto track = ui::div()
                     .position_relative()
                     .w_full()
                     .h(ui::px(4))
                     .rounded_full()
                     .bg(t.color(Slot::MutedBackground))
                     .child(ui::div()
                                .position_absolute()
                                .top(ui::px(0))
                                .h_full()
                                .left(ui::percent(range ? lo * 100 : 0))
                                .w(ui::percent((range ? hi - lo : lo) * 100))
                                .rounded_full()
                                .bg(t.fill(Slot::SliderBackground)));
    // The offsets centre the thumb on its point: 5 px up over the 4 px track, and 7 px left.
    auto thumb = [&](float f) {
        auto knob = ui::div()
                        .position_absolute()
                        .top(ui::px(-(kThumb - 4) / 2))
                        .left(ui::percent(f * 100))
                        .ml(ui::px(-kThumb / 2))
                        .size(ui::px(kThumb))
                        .rounded_full()
                        .border(2)
                        .border_color(t.fill(Slot::SliderBackground))
                        .bg(t.fill(Slot::SliderThumbBackground));
        // The thumb's border is in the accent the ring uses too: the ring
        // stands off it, as a switch's does.
        if (focused) knob.child(focus_ring(app, kRingGap, kThumb / 2 + kRingGap));
        return knob;
    };
    track.child(thumb(lo));
    if (range) track.child(thumb(hi));
    // Pointer positions can be turned into fractions only with the painted bounds, so they are
    // stored here.
    track.on_paint_bounds([drag](ui::Bounds b, ui::Window&, ui::App& a) {
        drag.update(a, [&](Drag& d, ui::Context<Drag>&) { d.track = b; });
    });

    auto box = ui::div().id(id_).flex().items_center().w_full().h(ui::px(20)).p_x(ui::px(kThumb / 2)).child(std::move(track));
    if (window.accessibility_active())
        box.accessible(ui::Accessible(ui::AccessRole::Slider, access_name_)
                           .with_value({low_, scale_.min, scale_.max, scale_.step, value_text_})
                           .state(ui::access_state::Disabled, disabled_));
    // Without a callback the slider is drawn at full opacity but takes no focus, keys or pointer.
    if (disabled_ || !on_change_) return box.opacity(disabled_ ? 0.5f : 1.f);
    box.cursor_pointer().track_focus(focus).tab_stop().key_context(kTabStopContext);

    auto report = on_change_;
    const SliderScale scale = scale_;
    const float low = low_;
    const std::optional<float> high = high_;
    // Moves the thumb the press took (or the nearer one) to pointer x.
    auto move_to = [report, scale, low, high](float x, Drag& d, ui::Window& w, ui::App& a) {
        float f = d.track.size.width > 0 ? (x - d.track.left()) / d.track.size.width : 0;
        float v = scale.value(f);
        if (!high) return report(v, v, w, a);
        // Chosen once per press and then kept, so a drag doesn't switch thumbs on nearing the
        // other. A tie takes the low one.
        if (!d.thumb) d.thumb = std::abs(f - scale.fraction(low)) <= std::abs(f - scale.fraction(*high)) ? 0 : 1;
        if (*d.thumb == 0)
            report(std::min(v, *high), *high, w, a);
        else
            report(low, std::max(v, low), w, a);
    };
    box.on_mouse_down(ui::MouseButton::Left, [drag, move_to](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
        Drag d = *drag.read(a);
        d.thumb.reset();
        move_to(e.position.x, d, w, a);
        // A single slider picks no thumb, so 0 is stored to mark the drag as begun.
        drag.update(a, [&](Drag& s, ui::Context<Drag>&) { s.thumb = d.thumb.value_or(0); });
    });
    const bool dragging = drag.read(app) && drag.read(app)->thumb.has_value();
    if (dragging) {
        box.on_paint_bounds([drag, move_to](ui::Bounds, ui::Window& w, ui::App&) {
            // Listening on the window keeps the drag going when the pointer leaves the slider.
            w.on_mouse_event<ui::MouseMoveEvent>([drag, move_to](const ui::MouseMoveEvent& e, ui::DispatchPhase p, ui::Window& win, ui::App& a) {
                if (p != ui::DispatchPhase::Capture || e.pressed_button != ui::MouseButton::Left) return;
                Drag d = *drag.read(a);
                move_to(e.position.x, d, win, a);
            });
            w.on_mouse_event<ui::MouseUpEvent>([drag](const ui::MouseUpEvent&, ui::DispatchPhase p, ui::Window& win, ui::App& a) {
                if (p != ui::DispatchPhase::Capture) return;
                drag.update(a, [](Drag& s, ui::Context<Drag>&) { s.thumb.reset(); });
                // The next render sees no thumb held and leaves these listeners out.
                win.refresh();
            });
        });
    }
    box.on_key_down([report, scale, low, high](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        const auto& k = e.keystroke;
        if (k.modifiers.control || k.modifiers.alt) return;
        // Shift moves the high end of a range.
        bool upper = high && k.modifiers.shift;
        float current = upper ? *high : low;
        float f = scale.fraction(current);
        // Keys move by fraction: a step of 5 over 0 to 100 is 0.05, while a logarithmic or
        // stepless scale moves by a hundredth of the track.
        float by = scale.step > 0 && !scale.logarithmic ? scale.step / (scale.max - scale.min) : 0.01f;
        if (k.key == "right" || k.key == "up")
            f += by;
        else if (k.key == "left" || k.key == "down")
            f -= by;
        else if (k.key == "home")
            f = 0;
        else if (k.key == "end")
            f = 1;
        else
            return;
        a.stop_propagation();
        // `value` clamps, so stepping past an end stays on it. The same limit as in dragging then
        // applies: with 20 and 60, Shift+Home reports 20 and 20.
        float v = scale.value(f);
        if (!high)
            report(v, v, w, a);
        else if (upper)
            report(low, std::max(v, low), w, a);
        else
            report(std::min(v, *high), *high, w, a);
    });
    return box;
}

}  // namespace lorv::kit
