/*
 * Turns one keystroke into the bytes a terminal program reads. encode_key picks the path:
 * keystrokes with Super send named keys alone, kitty() serves programs that set the disambiguate
 * or report-all flag, and legacy() serves the rest. kitty() hands back to legacy() the keys whose
 * bytes the protocol leaves as they were, and both reach functional_key for cursor and function
 * keys. No state is kept between calls; the flags come in with each one.
 */
#include "lorv_app/terminal/view/key_encoding.hpp"

#include <array>
#include <charconv>

#include "lorv_core/base/text.hpp"
#include "lorv_vt/modes.hpp"

namespace lorv_app::terminal::view {

namespace {

using lorv::ui::Keystroke;

constexpr char kEsc = '\x1b';

struct CursorKey {
    std::string_view name;
    char final;
};
// Keys whose unmodified form is CSI x, or SS3 x in application cursor mode.
constexpr std::array<CursorKey, 6> kCursorKeys{{
    {"up", 'A'},
    {"down", 'B'},
    {"right", 'C'},
    {"left", 'D'},
    {"home", 'H'},
    {"end", 'F'},
}};

struct TildeKey {
    std::string_view name;
    int number;
};
constexpr std::array<TildeKey, 12> kTildeKeys{{
    {"insert", 2},
    {"delete", 3},
    {"pageup", 5},
    {"pagedown", 6},
    {"f5", 15},
    {"f6", 17},
    {"f7", 18},
    {"f8", 19},
    {"f9", 20},
    {"f10", 21},
    {"f11", 23},
    {"f12", 24},
}};

// F1-F4: SS3 P..S, modified CSI 1;m P..S.
constexpr std::array<CursorKey, 4> kSs3Keys{{{"f1", 'P'}, {"f2", 'Q'}, {"f3", 'R'}, {"f4", 'S'}}};

struct ControlKey {
    char key;
    char byte;
};
// Ctrl with a digit or sign needs a table because masking does not work for the digits: '2' is
// 0x32, and 0x32 & 0x1f would give 0x12 instead of 0x00. Letters are masked in legacy().
constexpr std::array<ControlKey, 15> kControlKeys{{
    {'2', 0x00},
    {'@', 0x00},
    {'3', 0x1b},
    {'[', 0x1b},
    {'4', 0x1c},
    {'\\', 0x1c},
    {'5', 0x1d},
    {']', 0x1d},
    {'6', 0x1e},
    {'^', 0x1e},
    {'7', 0x1f},
    {'/', 0x1f},
    {'_', 0x1f},
    {'8', 0x7f},
    {'?', 0x7f},
}};

struct SimpleKey {
    std::string_view name;
    char byte;
    std::uint32_t kitty_code;
};
constexpr std::array<SimpleKey, 4> kSimpleKeys{{
    {"enter", '\r', 13},
    {"tab", '\t', 9},
    {"escape", kEsc, 27},
    {"backspace", 0x7f, 127},
}};

std::string csi() { return std::string{kEsc, '['}; }

bool printable(std::string_view text) {
    if (text.empty()) return false;
    // Read as unsigned, bytes from 0x80 up pass, so UTF-8 text counts as printable.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

const SimpleKey* simple_key(std::string_view name) {
    for (const auto& k : kSimpleKeys)
        if (k.name == name) return &k;
    return nullptr;
}

// Key text for the named-key encoding. Alt on Linux is Meta: a platform
// that reports no text for Alt+letter still gets the letter.
std::optional<std::string> key_text(const Keystroke& key) {
    if (key.key_char && !key.key_char->empty()) return key.key_char;
    if (key.modifiers.alt && key.key.size() == 1 && printable(key.key)) {
        std::string t = key.key;
        // The key name is the unshifted letter, so Alt+Shift+a without text becomes "A". Shifted
        // digits and signs stay as named.
        if (key.modifiers.shift && t[0] >= 'a' && t[0] <= 'z') t[0] = char(t[0] - 'a' + 'A');
        return t;
    }
    return std::nullopt;
}

// Meta is sent as an ESC in front: Alt+x gives 1b 78.
std::string with_alt(bool alt, std::string bytes) {
    if (alt) bytes.insert(bytes.begin(), kEsc);
    return bytes;
}

std::string named_key(const Keystroke& key, const KeyFlags& flags) {
    const auto& mods = key.modifiers;
    // These sequences carry Alt in their modifier number, so no ESC is put in front of them.
    if (auto seq = functional_key(key.key, modifier_value(mods), flags.app_cursor)) return *seq;
    if (const auto* k = simple_key(key.key)) return with_alt(mods.alt, std::string(1, k->byte));
    if (!mods.platform)
        if (auto text = key_text(key)) return with_alt(mods.alt, *text);
    return {};
}

std::string legacy(const Keystroke& key, const KeyFlags& flags) {
    const auto& mods = key.modifiers;
    if (mods.control && !mods.platform) {
        std::optional<char> byte;
        if (key.key == "space")
            byte = 0x00;
        else if (key.key.size() == 1) {
            char c = key.key[0];
            // The mask maps both cases to 1 to 26: 'c' is 0x63 and gives 0x03.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) byte = char(c & 0x1f);
            for (const auto& k : kControlKeys)
                if (k.key == c) byte = k.byte;
        }
        // The count constructor keeps the 0x00 of Ctrl+Space as a one-byte string. A chord without
        // a byte, such as Ctrl+Up, goes on to named_key.
        if (byte) return with_alt(mods.alt, std::string(1, *byte));
    }
    return named_key(key, flags);
}

std::optional<std::uint32_t> function_number(std::string_view name) {
    if (name.size() < 2 || name[0] != 'f') return std::nullopt;
    unsigned n = 0;
    auto [p, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    // The digits must reach the end of the name: "f13" gives 13, "f1x" nothing.
    if (ec != std::errc{} || p != name.data() + name.size()) return std::nullopt;
    return n;
}

std::string kitty(const Keystroke& key, const KeyFlags& flags) {
    const auto& mods = key.modifiers;
    const int m = modifier_value(mods);
    // Escape takes the CSI u form even unmodified, since a bare ESC byte could also be the start
    // of a sequence.
    if (key.key == "escape") return csi_u(27, m);
    if (const auto* k = simple_key(key.key)) {
        // Plain Enter, Tab and Backspace keep their old bytes unless all keys are reported;
        // Shift+Enter becomes CSI 13;2u.
        if (m != 1 || flags.report_all) return csi_u(k->kitty_code, m);
        return legacy(key, flags);
    }
    // F3 is taken before functional_key because its CSI form ending in R would look like a cursor
    // position report.
    if (key.key == "f3") return m == 1 ? csi() + "13~" : csi() + "13;" + std::to_string(m) + "~";
    if (auto seq = functional_key(key.key, m, flags.app_cursor)) return *seq;
    // F13 becomes 57376 and F24 becomes 57387.
    if (auto n = function_number(key.key); n && *n >= 13 && *n <= 24) return csi_u(57363 + *n, m);
    if (mods.control || mods.alt || flags.report_all) {
        std::optional<std::uint32_t> code;
        if (key.key == "space")
            code = 32;
        else if (key.key.size() == 1) {
            char c = key.key[0];
            // The protocol names a key by its unshifted code, so 'A' is reported as 97 and Shift
            // shows in the modifier number alone.
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            code = std::uint32_t(static_cast<unsigned char>(c));
        }
        // A key name longer than one byte other than "space" has no code here and falls through to
        // legacy().
        if (code) return csi_u(*code, m, flags.report_text ? associated_text(key) : std::u32string{});
    }
    return legacy(key, flags);
}

}  // namespace

KeyFlags key_flags_from_mode(std::uint32_t mode) {
    using namespace lorv_vt;
    // The values fill KeyFlags by position, so their order must match the order of its fields.
    return KeyFlags{(mode & DISAMBIGUATE_ESC_CODES) != 0, (mode & REPORT_ALL_KEYS_AS_ESC) != 0,
                    (mode & REPORT_ASSOCIATED_TEXT) != 0, (mode & APP_CURSOR) != 0};
}

// Ctrl+Shift gives 1 + 1 + 4 = 6. The value 1 means no modifier, and callers test for it to choose
// the short forms.
int modifier_value(const lorv::ui::Modifiers& mods) {
    return 1 + (mods.shift ? 1 : 0) + (mods.alt ? 2 : 0) + (mods.control ? 4 : 0);
}

std::string csi_u(std::uint32_t code, int m, std::u32string_view text) {
    std::string out = csi() + std::to_string(code);
    // The text is the third field, so the modifier is written before it even when it is 1: code 97
    // with text "a" gives CSI 97;1;97u.
    if (m != 1 || !text.empty()) out += ";" + std::to_string(m);
    if (!text.empty()) {
        out += ";";
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i) out += ":";
            out += std::to_string(std::uint32_t(text[i]));
        }
    }
    return out + "u";
}

std::optional<std::string> functional_key(std::string_view name, int m, bool app_cursor) {
    const std::string mod = m == 1 ? std::string{} : "1;" + std::to_string(m);
    for (const auto& k : kCursorKeys)
        if (k.name == name) {
            // Application cursor mode changes the unmodified form alone: Up is then SS3 A, while
            // Ctrl+Up stays CSI 1;5A.
            if (m == 1) return std::string{kEsc, app_cursor ? 'O' : '[', k.final};
            return csi() + mod + k.final;
        }
    for (const auto& k : kSs3Keys)
        if (k.name == name) return m == 1 ? std::string{kEsc, 'O', k.final} : csi() + mod + k.final;
    for (const auto& k : kTildeKeys)
        if (k.name == name)
            return csi() + std::to_string(k.number) + (m == 1 ? std::string{} : ";" + std::to_string(m)) + "~";
    return std::nullopt;
}

std::u32string associated_text(const Keystroke& key) {
    std::u32string out;
    if (!key.key_char || !printable(*key.key_char)) return out;
    std::string_view rest = *key.key_char;
    while (!rest.empty()) {
        std::size_t len = 0;
        out.push_back(lorv_core::base::text::decode_utf8(rest, len));
        // A decode that reports no length still steps one byte, so the loop ends.
        rest.remove_prefix(len ? len : 1);
    }
    return out;
}

bool left_to_input_handler(const Keystroke& key, const KeyFlags& flags, bool multi_stroke_pending) {
    if (multi_stroke_pending || flags.report_all) return false;
    const auto& mods = key.modifiers;
    // Shift is not tested because the text already reflects it.
    if (mods.control || mods.platform || mods.function || mods.alt) return false;
    return key.key_char && printable(*key.key_char);
}

std::string encode_key(const Keystroke& key, const KeyFlags& flags) {
    // This comes before the choice of protocol, so Super keys get these forms under the kitty
    // flags too. Super is not part of the modifier number: Super+Up sends what Up sends.
    if (key.modifiers.platform) {
        // With the Super key only named keys are sent, never text.
        if (auto seq = functional_key(key.key, modifier_value(key.modifiers), flags.app_cursor)) return *seq;
        if (const auto* k = simple_key(key.key)) return with_alt(key.modifiers.alt, std::string(1, k->byte));
        return {};
    }
    if (flags.disambiguate || flags.report_all) return kitty(key, flags);
    return legacy(key, flags);
}

}  // namespace lorv_app::terminal::view
