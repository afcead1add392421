#pragma once
// Mouse reports for programs that asked for them: the X10 byte form, its
// UTF-8 extension (mode 1005) and the SGR form (mode 1006).

#include <cstdint>
#include <string>

#include "lorv_ui/keystroke.hpp"

namespace lorv_app::terminal::view {

enum class MouseEncoding : std::uint8_t { X10,
                                          Utf8,
                                          Sgr };

// X10 button codes: 0 left, 1 middle, 2 right, +32 for motion, 64 wheel up,
// 65 wheel down; 3 is "no button" (releases in the byte forms, bare motion).
inline constexpr std::uint8_t kButtonLeft = 0, kButtonMiddle = 1, kButtonRight = 2, kNoButton = 3;
inline constexpr std::uint8_t kMotion = 32, kWheelUp = 64, kWheelDown = 65;

// The encoding the program chose, from the emulator's mode bits.
MouseEncoding mouse_encoding_from_mode(std::uint32_t mode);

// One report; empty when the cell cannot be expressed in the encoding
// (beyond column or line 222 in the X10 form, 2014 in the UTF-8 form).
// `column` and `line` are 0-based.
std::string mouse_report(std::uint8_t button, const lorv::ui::Modifiers& mods, std::uint32_t column,
                         std::uint32_t line, bool pressed, MouseEncoding encoding);

}  // namespace lorv_app::terminal::view
