#pragma once
// Qt's key events in the framework's terms: the key's name (lower case,
// independent of shift), the text it types, and the modifiers.

#include "lorv_ui/events.hpp"
#include "lorv_ui/keystroke.hpp"

#include <Qt>

#include <optional>
#include <string>

class QKeyEvent;

namespace lorv::qt {

ui::Modifiers to_modifiers(Qt::KeyboardModifiers m);

// Shift, Control, Alt, AltGr, Meta, Super and Hyper.
bool is_modifier_key(int key);

// The framework's name of a key: "enter", "f5", "a", "[", ...; for a shifted
// symbol the key beneath it on a US layout ("1" for "!"), since bindings
// name keys, not the characters shift makes of them. Empty for keys the
// framework has no name for.
std::string key_name(int key, bool shift, const std::string& text);

// The keystroke of a key press or release; nothing for a key without a name.
std::optional<ui::Keystroke> to_keystroke(const QKeyEvent& event);

// The modifiers after a modifier key went down or up (the event's own
// modifiers do not always include the key's change yet).
ui::Modifiers modifiers_after(const QKeyEvent& event);

}  // namespace lorv::qt
