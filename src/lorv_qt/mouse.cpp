/*
 * Converts Qt's buttons and wheel events into the framework's values and numbers successive
 * clicks. The conversions are stateless, while the click counter remembers the latest press, so it
 * must see the presses in the order they happen.
 */
#include "lorv_qt/mouse.hpp"

#include "lorv_qt/convert.hpp"
#include "lorv_qt/keys.hpp"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lorv::qt {

std::optional<ui::MouseButton> to_mouse_button(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return ui::MouseButton::Left;
        case Qt::RightButton: return ui::MouseButton::Right;
        case Qt::MiddleButton: return ui::MouseButton::Middle;
        case Qt::BackButton: return ui::MouseButton::Back;
        case Qt::ForwardButton: return ui::MouseButton::Forward;
        default: return std::nullopt;
    }
}

std::optional<ui::MouseButton> first_pressed(Qt::MouseButtons buttons) {
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton})
        if (buttons.testFlag(b)) return to_mouse_button(b);
    return std::nullopt;
}

int ClickCounter::press(ui::MouseButton button, ui::Point position, ui::Instant at, ui::Duration interval,
                        float max_distance) {
    // The comparison is with the previous press, not the first of the series: with an interval of
    // 400 ms, presses at 0, 300 and 600 ms count 1, 2, 3. Distance is checked on each axis
    // separately. `button_` starts empty, so the very first press counts 1.
    bool continues = button_ == button && at - at_ <= interval &&
                     std::fabs(position.x - position_.x) <= max_distance &&
                     std::fabs(position.y - position_.y) <= max_distance;
    count_ = continues ? count_ + 1 : 1;
    button_ = button;
    position_ = position;
    at_ = at;
    return count_;
}

ui::ScrollWheelEvent to_scroll_event(const QWheelEvent& event, int lines_per_notch) {
    ui::ScrollWheelEvent out;
    out.position = from_qpoint(event.position());
    out.modifiers = to_modifiers(event.modifiers());
    if (!event.pixelDelta().isNull()) {
        out.delta = {ui::ScrollDelta::Unit::Pixels, from_qpoint(event.pixelDelta())};
    } else {
        // Angle deltas come in eighths of a degree, 120 to a notch: -240 at 3 lines per notch
        // gives -6 lines.
        QPointF notches = QPointF(event.angleDelta()) / 120.0;
        out.delta = {ui::ScrollDelta::Unit::Lines, from_qpoint(notches * lines_per_notch), float(std::max(lines_per_notch, 1))};
    }
    switch (event.phase()) {
        case Qt::ScrollBegin: out.touch_phase = ui::TouchPhase::Started; break;
        case Qt::ScrollEnd: out.touch_phase = ui::TouchPhase::Ended; break;
        // Also taken by wheels that report no phase, so their events are plain moves without a
        // start or an end.
        default: out.touch_phase = ui::TouchPhase::Moved; break;
    }
    return out;
}

}  // namespace lorv::qt
