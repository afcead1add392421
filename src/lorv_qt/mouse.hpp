#pragma once
// Qt's pointer events in the framework's terms: buttons, click counts (Qt
// reports double clicks only; triple clicks select lines), wheel deltas.

#include "lorv_ui/events.hpp"
#include "lorv_ui/platform.hpp"

#include <Qt>

#include <optional>

class QWheelEvent;

namespace lorv::qt {

std::optional<ui::MouseButton> to_mouse_button(Qt::MouseButton button);
// The first held button, in the order left, right, middle, back, forward.
std::optional<ui::MouseButton> first_pressed(Qt::MouseButtons buttons);

// Counts presses of one button close together in time and place: the second
// press within the double-click interval and distance of the first is click
// 2, the third click 3, and so on.
class ClickCounter {
public:
    int press(ui::MouseButton button, ui::Point position, ui::Instant at, ui::Duration interval, float max_distance);
    // The count of the latest press (for its release).
    int current() const { return count_; }

private:
    std::optional<ui::MouseButton> button_;
    ui::Point position_;
    ui::Instant at_{};
    int count_ = 0;
};

// A wheel event's delta: pixels where the device reports them (touchpads),
// else lines (a notch of 1/8 × 15° is `lines_per_notch` lines). Positive y
// scrolls towards the top of the content.
ui::ScrollWheelEvent to_scroll_event(const QWheelEvent& event, int lines_per_notch);

}  // namespace lorv::qt
