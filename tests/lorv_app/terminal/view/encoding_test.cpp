// Key and mouse encodings, as tables of keystrokes and reports.

#include <gtest/gtest.h>

#include "lorv_app/terminal/view/key_encoding.hpp"
#include "lorv_app/terminal/view/mouse_report.hpp"

namespace {

using namespace lorv_app::terminal::view;
using lorv::ui::Keystroke;
using lorv::ui::Modifiers;

// One row: the keystroke and modes going in, and the exact bytes expected out, where an empty
// string means nothing is sent.
struct KeyCase {
    const char* stroke;  // binding form, e.g. "ctrl-alt-c"
    const char* text;    // key text, or null
    KeyFlags flags;
    std::string bytes;
};

// The flags are set by position: disambiguate, report all keys, associated text, application
// cursor mode. Reordering the fields of KeyFlags would silently change what the rows test.
constexpr KeyFlags kLegacy{};
constexpr KeyFlags kCursor{false, false, false, true};
constexpr KeyFlags kDisambiguate{true, false, false, false};
constexpr KeyFlags kAll{false, true, false, false};
constexpr KeyFlags kAllText{false, true, true, false};

Keystroke stroke(const KeyCase& c) {
    auto k = Keystroke::parse(c.stroke);
    EXPECT_TRUE(k) << c.stroke;
    // A null text leaves key_char as the parser set it, so a row can check that the encoding works
    // from the key alone.
    if (c.text) k->key_char = c.text;
    return *k;
}

// Some literals need care. A NUL is built with a count, since "\0" as a C string would be empty.
// ESC and a following "a" are split, since a hex escape would take the letter as another digit.
TEST(KeyEncoding, Table) {
    // The modifier parameter is 1 plus Shift 1, Alt 2 and Ctrl 4: ctrl-left gives 5, alt-f12 gives
    // 3. Super adds nothing, so super-left is a plain left. In the kitty forms the number before
    // "u" is the unshifted key: shift-a is 97, then 2 for Shift, then 65 for its text "A". F13 to
    // F24 run from 57376 to 57387. Shift+F3 ends in "R" in legacy mode, like a cursor position
    // report; the disambiguated form uses 13 and "~" instead.
    const std::vector<KeyCase> cases = {
        // Legacy control keys.
        {"ctrl-c", nullptr, kLegacy, "\x03"},
        {"ctrl-alt-c", nullptr, kLegacy, std::string("\x1b\x03")},
        {"ctrl-2", nullptr, kLegacy, std::string(1, '\0')},
        {"ctrl-space", nullptr, kLegacy, std::string(1, '\0')},
        {"ctrl-?", nullptr, kLegacy, "\x7f"},
        {"ctrl-8", nullptr, kLegacy, "\x7f"},
        {"ctrl-[", nullptr, kLegacy, "\x1b"},
        {"ctrl-/", nullptr, kLegacy, "\x1f"},
        // Alt is Meta: ESC before the key.
        {"alt-a", "a", kLegacy, "\x1b"
                                "a"},
        {"alt-a", nullptr, kLegacy, "\x1b"
                                    "a"},
        {"alt-shift-a", "A", kLegacy, "\x1b"
                                      "A"},
        {"alt-enter", nullptr, kLegacy, "\x1b\r"},
        // Named keys, plain and in application cursor mode.
        {"enter", nullptr, kLegacy, "\r"},
        {"tab", nullptr, kLegacy, "\t"},
        {"escape", nullptr, kLegacy, "\x1b"},
        {"backspace", nullptr, kLegacy, "\x7f"},
        {"up", nullptr, kLegacy, "\x1b[A"},
        {"up", nullptr, kCursor, "\x1bOA"},
        {"ctrl-left", nullptr, kCursor, "\x1b[1;5D"},
        {"shift-home", nullptr, kLegacy, "\x1b[1;2H"},
        {"delete", nullptr, kLegacy, "\x1b[3~"},
        {"ctrl-pagedown", nullptr, kLegacy, "\x1b[6;5~"},
        {"f1", nullptr, kLegacy, "\x1bOP"},
        {"shift-f3", nullptr, kLegacy, "\x1b[1;2R"},
        {"f5", nullptr, kLegacy, "\x1b[15~"},
        {"alt-f12", nullptr, kLegacy, "\x1b[24;3~"},
        // Super: named keys only, never text.
        {"super-left", nullptr, kLegacy, "\x1b[D"},
        {"super-q", "q", kLegacy, ""},
        // Kitty: disambiguate.
        {"escape", nullptr, kDisambiguate, "\x1b[27u"},
        {"enter", nullptr, kDisambiguate, "\r"},
        {"shift-enter", nullptr, kDisambiguate, "\x1b[13;2u"},
        {"f3", nullptr, kDisambiguate, "\x1b[13~"},
        {"shift-f3", nullptr, kDisambiguate, "\x1b[13;2~"},
        {"f13", nullptr, kDisambiguate, "\x1b[57376u"},
        {"f24", nullptr, kDisambiguate, "\x1b[57387u"},
        {"ctrl-c", nullptr, kDisambiguate, "\x1b[99;5u"},
        {"alt-a", "a", kDisambiguate, "\x1b[97;3u"},
        {"ctrl-space", nullptr, kDisambiguate, "\x1b[32;5u"},
        {"up", nullptr, kDisambiguate, "\x1b[A"},
        // Kitty: report all keys, with and without associated text.
        {"a", "a", kAll, "\x1b[97u"},
        {"enter", nullptr, kAll, "\x1b[13u"},
        {"tab", nullptr, kAll, "\x1b[9u"},
        {"shift-a", "A", kAllText, "\x1b[97;2;65u"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode_key(stroke(c), c.flags), c.bytes) << c.stroke;
}

// A key must go one way only: either the input handler inserts its text or encode_key sends its
// bytes. Plain "a" stays with the handler until all keys are reported as escapes, or until the
// last argument is true.
TEST(KeyEncoding, PrintableTextIsLeftToTheInputHandler) {
    auto a = *Keystroke::parse("a");
    a.key_char = "a";
    EXPECT_TRUE(left_to_input_handler(a, kLegacy, false));
    EXPECT_TRUE(left_to_input_handler(a, kDisambiguate, false));
    EXPECT_FALSE(left_to_input_handler(a, kAll, false));
    EXPECT_FALSE(left_to_input_handler(a, kLegacy, true));
    auto enter = *Keystroke::parse("enter");
    // Enter carries text too, but a control character does not count as printable.
    enter.key_char = "\r";
    EXPECT_FALSE(left_to_input_handler(enter, kLegacy, false));
    auto alt = *Keystroke::parse("alt-a");
    // Alt+a has printable text, but it needs the ESC prefix that only the encoder adds.
    alt.key_char = "a";
    EXPECT_FALSE(left_to_input_handler(alt, kLegacy, false));
}

struct MouseCase {
    std::uint8_t button;
    Modifiers mods;
    // Counted from zero, while the reports count from one.
    std::uint32_t col, line;
    bool pressed;
    MouseEncoding encoding;
    std::string bytes;
};

TEST(MouseReport, Table) {
    const Modifiers none{};
    // Ctrl adds 16 and Shift 4 to the button code: right button 2 + 20 + the offset 32 is 54, the
    // "6" in its row.
    const Modifiers ctrl_shift{true, false, true, false, false};
    // X10 sends each value as one byte, offset by 32, or 33 for a coordinate: column 4 is 37, "%".
    // Column 222 gives 255, the last that fits, so 223 sends nothing rather than a wrong place. A
    // release loses its button and becomes 3, "#", while SGR keeps the button and marks the
    // release with a small "m". UTF-8 coordinates stop at two bytes: 2014 + 33 is 2047, and 2015
    // sends nothing.
    const std::vector<MouseCase> cases = {
        {kButtonLeft, none, 0, 0, true, MouseEncoding::X10, "\x1b[M !!"},
        {kButtonLeft, none, 4, 2, false, MouseEncoding::X10, "\x1b[M#%#"},
        {kButtonRight, ctrl_shift, 0, 0, true, MouseEncoding::X10, "\x1b[M6!!"},
        {kButtonLeft, none, 222, 0, true, MouseEncoding::X10, "\x1b[M \xff!"},
        {kButtonLeft, none, 223, 0, true, MouseEncoding::X10, ""},
        {kButtonLeft, none, 223, 0, true, MouseEncoding::Sgr, "\x1b[<0;224;1M"},
        {kButtonLeft, none, 9, 4, false, MouseEncoding::Sgr, "\x1b[<0;10;5m"},
        {kWheelUp, none, 1, 1, true, MouseEncoding::Sgr, "\x1b[<64;2;2M"},
        {std::uint8_t(kButtonLeft + kMotion), none, 2, 3, true, MouseEncoding::Sgr, "\x1b[<32;3;4M"},
        {std::uint8_t(kNoButton + kMotion), none, 0, 0, true, MouseEncoding::X10, "\x1b[MC!!"},
        // UTF-8 coordinates: 300 + 33 = 333 is two bytes.
        {kButtonLeft, none, 300, 0, true, MouseEncoding::Utf8, "\x1b[M \xc5\x8d!"},
        {kButtonLeft, none, 2014, 0, true, MouseEncoding::Utf8, "\x1b[M \xdf\xbf!"},
        {kButtonLeft, none, 2015, 0, true, MouseEncoding::Utf8, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mouse_report(c.button, c.mods, c.col, c.line, c.pressed, c.encoding), c.bytes)
            << int(c.button) << " at " << c.col << "," << c.line;
}

}  // namespace
