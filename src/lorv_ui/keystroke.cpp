/*
 * Turns binding text into Keystroke values, and turns those back into binding text or into the
 * labels a user sees. parse lowers the case of each part and sets modifier flags through one table
 * of names; unparse and display walk the flags in one fixed order, so the order in which the
 * modifiers were written is lost. display_sequence cuts a text at spaces and runs parse and
 * display on each word. No state is kept between calls, and text that does not parse gives an
 * empty optional.
 */
#include "lorv_ui/keystroke.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace lorv::ui {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for the negative values that a
// signed char gives for non-ASCII bytes.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Binding-text spellings of the modifiers. `secondary` is handled apart, and
// so are "cmd" and "win", which other desktops' users write for it; "super"
// is the Super key itself.
struct ModifierName {
    std::string_view name;
    // A pointer to member lets the parser set the right flag straight from the table, with no
    // branch per name.
    bool Modifiers::*flag;
};
constexpr std::array kModifierNames{
    ModifierName{"ctrl", &Modifiers::control},
    ModifierName{"control", &Modifiers::control},
    ModifierName{"alt", &Modifiers::alt},
    ModifierName{"option", &Modifiers::alt},
    ModifierName{"shift", &Modifiers::shift},
    ModifierName{"super", &Modifiers::platform},
    ModifierName{"platform", &Modifiers::platform},
    ModifierName{"fn", &Modifiers::function},
};

// Display names of keys whose name is not simply capitalised.
// The minus key is drawn as a minus sign, which reads apart from the "+"
// that joins a chord's keys ("Ctrl+−", not "Ctrl+-").
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kKeyDisplay{{
    {"-", "\u2212"},
    {"escape", "Esc"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"enter", "Enter"},
    {"space", "Space"},
    {"tab", "Tab"},
    {"left", "Left"},
    {"right", "Right"},
    {"up", "Up"},
    {"down", "Down"},
    {"home", "Home"},
    {"end", "End"},
}};

// The table comes first, then the function keys ("f12" gives "F12"), then plain capitalising:
// "insert" is not in the table and still comes out as "Insert".
std::string display_key(const std::string& key) {
    for (const auto& [name, shown] : kKeyDisplay)
        if (key == name) return std::string(shown);
    if (key.size() >= 2 && key[0] == 'f' && std::all_of(key.begin() + 1, key.end(), ::isdigit)) return lower(key).replace(0, 1, "F");
    std::string out = key;
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

}  // namespace

std::optional<Keystroke> Keystroke::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::vector<std::string> parts;
    std::string_view rest = text;
    // A trailing "--" names the minus key itself.
    std::string key_override;
    // Splitting at "-" would lose a minus key, so it is cut off first: "ctrl--" leaves "ctrl" as
    // the only part and "-" as the key.
    if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "--") {
        key_override = "-";
        rest.remove_suffix(2);
        if (rest.empty()) return Keystroke{{}, "-", std::nullopt};
    } else if (rest == "-") {
        return Keystroke{{}, "-", std::nullopt};
    }
    std::size_t start = 0;
    // The extra step at i == rest.size() closes the last part, which has no "-" after it.
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '-') {
            parts.emplace_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    Keystroke ks;
    bool secondary = false;
    // With the minus key cut off, all parts are modifiers; otherwise the last one is the key. The
    // loop above adds at least one part, so the subtraction cannot wrap.
    std::size_t modifier_count = key_override.empty() ? parts.size() - 1 : parts.size();
    for (std::size_t i = 0; i < modifier_count; ++i) {
        std::string name = lower(parts[i]);
        if (name == "secondary" || name == "cmd" || name == "win") {
            secondary = true;
            continue;
        }
        auto it = std::find_if(kModifierNames.begin(), kModifierNames.end(), [&](const ModifierName& m) { return m.name == name; });
        if (it == kModifierNames.end()) return std::nullopt;
        ks.modifiers.*(it->flag) = true;
    }
    ks.key = key_override.empty() ? lower(parts.back()) : key_override;
    // "ctrl-" ends in an empty part and is refused here.
    if (ks.key.empty()) return std::nullopt;
    // Applied after the loop so that "shift-secondary-k" and "secondary-shift-k" give the same
    // stroke.
    if (secondary) {
        // Ctrl+Shift; with shift named too, Alt joins so that the stroke
        // stays apart from the plain secondary one.
        if (ks.modifiers.shift) ks.modifiers.alt = true;
        ks.modifiers.control = true;
        ks.modifiers.shift = true;
    }
    return ks;
}

// "secondary-k" comes back as "ctrl-shift-k", since only the resulting flags are stored. A minus
// key gives "ctrl--", which parse reads again.
std::string Keystroke::unparse() const {
    std::string out;
    if (modifiers.control) out += "ctrl-";
    if (modifiers.alt) out += "alt-";
    if (modifiers.shift) out += "shift-";
    if (modifiers.platform) out += "super-";
    if (modifiers.function) out += "fn-";
    return out + key;
}

std::string Keystroke::display() const {
    std::string out;
    if (modifiers.control) out += "Ctrl+";
    if (modifiers.alt) out += "Alt+";
    if (modifiers.shift) out += "Shift+";
    if (modifiers.platform) out += "Super+";
    if (modifiers.function) out += "Fn+";
    return out + display_key(key);
}

std::string display_sequence(const std::string& binding_text) {
    std::string out;
    std::size_t i = 0;
    while (i < binding_text.size()) {
        while (i < binding_text.size() && binding_text[i] == ' ') ++i;
        std::size_t j = binding_text.find(' ', i);
        if (j == std::string::npos) j = binding_text.size();
        if (j > i) {
            auto ks = Keystroke::parse(std::string_view(binding_text).substr(i, j - i));
            if (!out.empty()) out += ' ';
            // A word that does not parse is copied unchanged, so the label still shows it.
            out += ks ? ks->display() : binding_text.substr(i, j - i);
        }
        i = j;
    }
    return out;
}

}  // namespace lorv::ui
