#pragma once
// Keys as bytes for the program in a pane: the legacy (xterm) encoding and
// the kitty keyboard protocol, chosen by the flags the program set.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_ui/keystroke.hpp"

namespace lorv_app::terminal::view {

// The kitty keyboard flags the encoding looks at, plus DECCKM.
struct KeyFlags {
    bool disambiguate = false;  // flag 1
    bool report_all = false;    // flag 8
    bool report_text = false;   // flag 16
    bool app_cursor = false;    // DECCKM
};

// From the emulator's mode bits.
KeyFlags key_flags_from_mode(std::uint32_t mode);

// 1 + shift + 2·alt + 4·control; platform and function do not count.
int modifier_value(const lorv::ui::Modifiers& mods);

// CSI code [; m [; text code points joined by ':']] u.
std::string csi_u(std::uint32_t code, int m, std::u32string_view text = {});

// Cursor keys, Home, End, Insert, Delete, Page Up/Down and F1-F12 with
// their modified forms; nothing for any other key name.
std::optional<std::string> functional_key(std::string_view name, int m, bool app_cursor);

// The code points of the text a key produced, without control characters.
std::u32string associated_text(const lorv::ui::Keystroke& key);

// Whether a printable keystroke is left to the input handler (it arrives
// as committed text) instead of being encoded on key-down.
bool left_to_input_handler(const lorv::ui::Keystroke& key, const KeyFlags& flags, bool multi_stroke_pending);

// The bytes for one keystroke; empty when the key produces none here.
std::string encode_key(const lorv::ui::Keystroke& key, const KeyFlags& flags);

}  // namespace lorv_app::terminal::view
