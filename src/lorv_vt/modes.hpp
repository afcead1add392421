#pragma once

#include <cstdint>

namespace lorv_vt {

// Mode flags of the terminal, one bit each. The bit positions are part of
// the interface: the pane view tests them directly.
enum TermMode : uint32_t {
    SHOW_CURSOR = 1u << 0,
    APP_CURSOR = 1u << 1,
    APP_KEYPAD = 1u << 2,
    MOUSE_REPORT_CLICK = 1u << 3,
    BRACKETED_PASTE = 1u << 4,
    SGR_MOUSE = 1u << 5,
    MOUSE_MOTION = 1u << 6,
    LINE_WRAP = 1u << 7,
    LINE_FEED_NEW_LINE = 1u << 8,
    ORIGIN = 1u << 9,
    INSERT = 1u << 10,
    FOCUS_IN_OUT = 1u << 11,
    ALT_SCREEN = 1u << 12,
    MOUSE_DRAG = 1u << 13,
    UTF8_MOUSE = 1u << 14,
    ALTERNATE_SCROLL = 1u << 15,
    VI = 1u << 16,  // reserved: this core has no vi mode, the bit is never set
    URGENCY_HINTS = 1u << 17,
    DISAMBIGUATE_ESC_CODES = 1u << 18,
    REPORT_EVENT_TYPES = 1u << 19,
    REPORT_ALTERNATE_KEYS = 1u << 20,
    REPORT_ALL_KEYS_AS_ESC = 1u << 21,
    REPORT_ASSOCIATED_TEXT = 1u << 22,
    URXVT_MOUSE = 1u << 23,
    SYNC_UPDATE = 1u << 24,

    MOUSE_MODE = MOUSE_REPORT_CLICK | MOUSE_DRAG | MOUSE_MOTION,
    KITTY_KEYBOARD_PROTOCOL = DISAMBIGUATE_ESC_CODES | REPORT_EVENT_TYPES | REPORT_ALTERNATE_KEYS |
                              REPORT_ALL_KEYS_AS_ESC | REPORT_ASSOCIATED_TEXT,
};

enum class CursorShape : uint8_t { Block,
                                   Underline,
                                   Beam,
                                   HollowBlock,
                                   Hidden };

struct CursorStyle {
    CursorShape shape = CursorShape::Block;
    bool blinking = false;
    bool operator==(const CursorStyle&) const = default;
};

}  // namespace lorv_vt
