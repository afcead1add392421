#pragma once
// Modifier state and keystrokes: what a key event carries and what key
// bindings are written in.
//
// Text form of a binding stroke: modifiers and a key joined by "-", e.g.
// "ctrl-shift-t", "alt-enter", "secondary-k". `secondary` is the shortcut
// modifier of the platform; on Linux it is Ctrl+Shift (plain Ctrl belongs to
// the shell), and `secondary` together with `shift` is Ctrl+Alt+Shift so
// that the two never land on the same stroke. "cmd" and "win" read as
// `secondary`; "super" is the Super key.

#include <optional>
#include <string>
#include <string_view>

namespace lorv::ui {

struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    // The Super / Windows / Command key.
    bool platform = false;
    bool function = false;

    bool any() const { return control || alt || shift || platform || function; }
    // Ctrl+Shift: the Linux reading of the "secondary" modifier.
    bool secondary() const { return control && shift; }
    bool operator==(const Modifiers&) const = default;
};

struct Keystroke {
    Modifiers modifiers;
    // The key's name, lower case, independent of shift: "a", "1", "enter",
    // "escape", "tab", "space", "backspace", "delete", "left", "right", "up",
    // "down", "home", "end", "pageup", "pagedown", "f1".."f24", "insert",
    // or the punctuation character itself (",", "[", "/").
    std::string key;
    // The text the key produces with these modifiers ("A" for shift-a), when
    // it produces any.
    std::optional<std::string> key_char;

    // Same key and modifiers; key_char is not compared.
    bool matches(const Keystroke& other) const { return modifiers == other.modifiers && key == other.key; }
    bool operator==(const Keystroke&) const = default;

    // Parses one stroke of a binding ("ctrl-shift-t"); nothing when it is
    // not one (empty, unknown modifier, no key).
    static std::optional<Keystroke> parse(std::string_view text);
    // The binding form back: "ctrl-shift-t".
    std::string unparse() const;
    // What key badges and menus show: "Ctrl+Shift+T", "Alt+Enter",
    // "Ctrl+Shift+[".
    std::string display() const;
};

// "Ctrl+Shift+K Ctrl+Shift+W": each stroke displayed, joined by a space.
std::string display_sequence(const std::string& binding_text);

}  // namespace lorv::ui
