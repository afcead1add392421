/*
 * Translates a Qt key event into a keystroke made of a layout-neutral name, the modifiers and the
 * typed text. The modifiers are worked out first, because the shift state decides whether a symbol
 * is traced back to its base key. Changes of the modifier keys themselves take a separate path
 * that corrects the event's flags. Apart from constant tables there is no state.
 */
#include "lorv_qt/keys.hpp"

#include "lorv_qt/convert.hpp"

#include <QKeyEvent>

#include <algorithm>
#include <string_view>
#include <utility>

namespace lorv::qt {

namespace {

struct NamedKey {
    int key;
    std::string_view name;
};

// Searched before any other rule. Several codes share a name: Backtab, which Qt sends for
// Shift+Tab, is "tab", and the shift shows only in the modifiers. Space must be listed, since the
// ASCII rule in `key_name` starts above 0x20.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Return, "enter"},
    {Qt::Key_Enter, "enter"},
    {Qt::Key_Escape, "escape"},
    {Qt::Key_Tab, "tab"},
    {Qt::Key_Backtab, "tab"},
    {Qt::Key_Space, "space"},
    {Qt::Key_Backspace, "backspace"},
    {Qt::Key_Delete, "delete"},
    {Qt::Key_Insert, "insert"},
    {Qt::Key_Left, "left"},
    {Qt::Key_Right, "right"},
    {Qt::Key_Up, "up"},
    {Qt::Key_Down, "down"},
    {Qt::Key_Home, "home"},
    {Qt::Key_End, "end"},
    {Qt::Key_PageUp, "pageup"},
    {Qt::Key_PageDown, "pagedown"},
    {Qt::Key_Menu, "menu"},
};

// Shifted symbols of a US layout and the key they sit on.
constexpr std::pair<char, char> kShifted[] = {
    {'!', '1'},
    {'@', '2'},
    {'#', '3'},
    {'$', '4'},
    {'%', '5'},
    {'^', '6'},
    {'&', '7'},
    {'*', '8'},
    {'(', '9'},
    {')', '0'},
    {'_', '-'},
    {'+', '='},
    {'{', '['},
    {'}', ']'},
    {'|', '\\'},
    {':', ';'},
    {'"', '\''},
    {'<', ','},
    {'>', '.'},
    {'?', '/'},
    {'~', '`'},
};

constexpr int kModifierKeys[] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_AltGr,
                                 Qt::Key_Meta, Qt::Key_Super_L, Qt::Key_Super_R, Qt::Key_Hyper_L,
                                 Qt::Key_Hyper_R};

// One control character is enough to refuse the text, so the "\r" of Enter or the U+0003 of Ctrl+C
// does not count as typed text.
bool printable(const QString& text) {
    if (text.isEmpty()) return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

}  // namespace

ui::Modifiers to_modifiers(Qt::KeyboardModifiers m) {
    ui::Modifiers out;
    out.control = m.testFlag(Qt::ControlModifier);
    out.alt = m.testFlag(Qt::AltModifier);
    out.shift = m.testFlag(Qt::ShiftModifier);
    out.platform = m.testFlag(Qt::MetaModifier);
    return out;
}

bool is_modifier_key(int key) { return std::ranges::find(kModifierKeys, key) != std::end(kModifierKeys); }

std::string key_name(int key, bool shift, const std::string& text) {
    for (const auto& named : kNamedKeys)
        if (named.key == key) return std::string(named.name);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return "f" + std::to_string(key - Qt::Key_F1 + 1);
    // Qt's letter codes are the upper-case ones whatever the shift state. This must precede the
    // ASCII rule, which would return "A" instead of "a".
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, char('a' + (key - Qt::Key_A)));
    if (key > 0x20 && key < 0x7f) {
        char c = char(key);
        // Only a shifted symbol is mapped back: "!" with shift becomes "1", but on a layout where
        // "!" has its own key it stays "!".
        if (shift)
            for (auto [symbol, base] : kShifted)
                if (symbol == c) return std::string(1, base);
        return std::string(1, c);
    }
    // Other characters (letters of other alphabets): Qt names them by their
    // upper-case code point.
    if (key > 0x7f && key < 0x110000 && QChar::isPrint(char32_t(key))) {
        // Qt's special keys start at 0x01000000, above the Unicode limit tested here, so they are
        // not mistaken for characters. The code 0xC4 (Ä) becomes "ä".
        char32_t c = char32_t(key);
        return from_qstring(QString::fromUcs4(&c, 1).toLower());
    }
    // Last resort: the typed text names the key. If that is not printable either, the name is
    // empty and `to_keystroke` returns nothing.
    if (!text.empty() && printable(to_qstring(text))) return from_qstring(to_qstring(text).toLower());
    return {};
}

std::optional<ui::Keystroke> to_keystroke(const QKeyEvent& event) {
    ui::Keystroke stroke;
    stroke.modifiers = to_modifiers(event.modifiers());
    std::string text = from_qstring(event.text());
    stroke.key = key_name(event.key(), stroke.modifiers.shift, text);
    if (stroke.key.empty()) return std::nullopt;
    // The typed text keeps its case: Shift+A gives the key "a" and the character "A". Keys such as
    // Enter have a name but no character.
    if (printable(event.text())) stroke.key_char = text;
    return stroke;
}

// Only the flag of the key that changed is overridden: releasing Shift while Control is held
// clears shift and keeps control. AltGr and Hyper leave the event's flags as they are.
ui::Modifiers modifiers_after(const QKeyEvent& event) {
    ui::Modifiers m = to_modifiers(event.modifiers());
    bool down = event.type() == QEvent::KeyPress;
    switch (event.key()) {
        case Qt::Key_Shift: m.shift = down; break;
        case Qt::Key_Control: m.control = down; break;
        case Qt::Key_Alt: m.alt = down; break;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R: m.platform = down; break;
        default: break;
    }
    return m;
}

}  // namespace lorv::qt
