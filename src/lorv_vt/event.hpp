#pragma once
// What the terminal tells its owner: titles, bells, replies for the program,
// clipboard and colour requests, and the end of the session.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace lorv_vt {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The text area as the owner knows it, for size queries.
struct WindowSize {
    uint16_t lines = 0, cols = 0, cell_width = 0, cell_height = 0;
};

enum class ClipboardKind : uint8_t { Clipboard,
                                     Selection };

namespace event {
struct Wakeup {};
struct MouseCursorDirty {};
struct Title {
    std::string text;
};
struct ResetTitle {};
struct ClipboardStore {
    ClipboardKind kind;
    std::string text;
};
// The owner reads its clipboard and writes format(text) to the program.
struct ClipboardLoad {
    ClipboardKind kind;
    std::function<std::string(std::string_view)> format;
};
// index 0-255 palette, 256 foreground, 257 background, 258 cursor.
struct ColorRequest {
    uint16_t index;
    std::function<std::string(Rgb)> format;
};
// Text to write to the program (device status, attributes, mode reports).
struct PtyWrite {
    std::string text;
};
struct TextAreaSizeRequest {
    std::function<std::string(WindowSize)> format;
};
struct CursorBlinkingChange {};
struct Bell {};
struct Exit {};
struct ChildExit {
    int status;
};
}  // namespace event

using Event = std::variant<event::Wakeup, event::MouseCursorDirty, event::Title, event::ResetTitle,
                           event::ClipboardStore, event::ClipboardLoad, event::ColorRequest,
                           event::PtyWrite, event::TextAreaSizeRequest, event::CursorBlinkingChange,
                           event::Bell, event::Exit, event::ChildExit>;

class EventListener {
public:
    virtual ~EventListener() = default;
    // Called while output is parsed, under the terminal's lock: must not block.
    virtual void send_event(Event ev) = 0;
};

}  // namespace lorv_vt
