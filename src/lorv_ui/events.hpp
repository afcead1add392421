#pragma once
// Input events as the platform delivers them to a window. Positions are in
// logical pixels of the window's content area.

#include "lorv_ui/geometry.hpp"
#include "lorv_ui/keystroke.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

namespace lorv::ui {

struct KeyDownEvent {
    Keystroke keystroke;
    // True for auto-repeat.
    bool is_held = false;
};

struct KeyUpEvent {
    Keystroke keystroke;
};

struct ModifiersChangedEvent {
    Modifiers modifiers;
};

enum class MouseButton : std::uint8_t { Left,
                                        Right,
                                        Middle,
                                        Back,
                                        Forward };

struct MouseDownEvent {
    MouseButton button = MouseButton::Left;
    Point position;
    Modifiers modifiers;
    // 1 for a single press, 2 for the second press of a double click, ...
    int click_count = 1;
    // The press that activated an inactive window.
    bool first_mouse = false;
};

struct MouseUpEvent {
    MouseButton button = MouseButton::Left;
    Point position;
    Modifiers modifiers;
    int click_count = 1;
};

struct MouseMoveEvent {
    Point position;
    // The button held while moving, if any.
    std::optional<MouseButton> pressed_button;
    Modifiers modifiers;
};

// The pointer left the window.
struct MouseExitEvent {
    Point position;
    Modifiers modifiers;
};

enum class TouchPhase : std::uint8_t { Started,
                                       Moved,
                                       Ended };

// Pixel deltas come from touchpads, line deltas from wheels with notches.
struct ScrollDelta {
    enum class Unit : std::uint8_t { Pixels,
                                     Lines };
    Unit unit = Unit::Lines;
    Point delta;
    // Line deltas: the lines one notch of the wheel is worth (the desktop's
    // setting), for whatever counts notches rather than lines.
    float lines_per_notch = 1;

    // Pixels, a line counting `line_height`.
    Point pixels(float line_height) const { return unit == Unit::Pixels ? delta : delta * line_height; }
};

struct ScrollWheelEvent {
    Point position;
    ScrollDelta delta;
    Modifiers modifiers{};
    TouchPhase touch_phase = TouchPhase::Moved;
};

// Files dragged in from another application.
struct FileDropEvent {
    enum class Phase : std::uint8_t { Entered,
                                      Pending,
                                      Submit,
                                      Exited };
    Phase phase = Phase::Entered;
    Point position;
    // Set on Entered.
    std::vector<std::filesystem::path> paths;
};

using InputEvent = std::variant<KeyDownEvent, KeyUpEvent, ModifiersChangedEvent, MouseDownEvent, MouseUpEvent,
                                MouseMoveEvent, MouseExitEvent, ScrollWheelEvent, FileDropEvent>;

// Pointer shapes an element can ask for.
enum class CursorStyle : std::uint8_t {
    Arrow,
    IBeam,
    PointingHand,
    OpenHand,
    ClosedHand,
    ResizeLeftRight,
    ResizeUpDown,
    // The diagonals of a window's corners: top-left to bottom-right, and
    // top-right to bottom-left.
    ResizeUpLeftDownRight,
    ResizeUpRightDownLeft,
    ResizeColumn,
    ResizeRow,
    Crosshair,
    OperationNotAllowed,
    DragCopy,
    None,
};

}  // namespace lorv::ui
