#include "lorv_app/actions/overrides.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "lorv_core/base/text.hpp"

namespace lorv_app::actions {

namespace msg = lorv_app::i18n::msg;

namespace {

using lorv::ui::Keystroke;

void say(Warn warn, std::string message) {
    if (warn) warn(message);
}

std::string in_quotes(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// The modifier words and the key of one stroke as written; a trailing
// "--" is the minus key.
struct Written {
    std::vector<std::string> modifiers;  // lower case
    std::string key;
};
std::optional<Written> split_stroke(std::string_view s) {
    Written w;
    if (s.size() >= 2 && s.ends_with("--")) {
        w.key = "-";
        s.remove_suffix(2);
    } else {
        const auto dash = s.rfind('-');
        if (dash == std::string_view::npos) return Written{{}, std::string(s)};
        w.key = std::string(s.substr(dash + 1));
        s = s.substr(0, dash);
    }
    std::size_t start = 0;
    while (start <= s.size() && !s.empty()) {
        const auto d = s.find('-', start);
        w.modifiers.push_back(lorv_core::base::text::ascii_lower(s.substr(start, d == std::string_view::npos ? s.npos : d - start)));
        if (d == std::string_view::npos) break;
        start = d + 1;
    }
    return w;
}

// The US keyboard: a symbol Shift gives, and the unshifted key it is on.
constexpr std::array<std::pair<char, char>, 21> kShiftPairs{{
    {'`', '~'},
    {'1', '!'},
    {'2', '@'},
    {'3', '#'},
    {'4', '$'},
    {'5', '%'},
    {'6', '^'},
    {'7', '&'},
    {'8', '*'},
    {'9', '('},
    {'0', ')'},
    {'-', '_'},
    {'=', '+'},
    {'[', '{'},
    {']', '}'},
    {'\\', '|'},
    {';', ':'},
    {'\'', '"'},
    {',', '<'},
    {'.', '>'},
    {'/', '?'},
}};

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_shifted_symbol(char c) {
    return std::ranges::any_of(kShiftPairs, [c](const auto& p) { return p.second == c; });
}

// One stroke folded, or none.
std::optional<std::string> fold_stroke(std::string_view s) {
    if (!Keystroke::parse(s)) return std::nullopt;
    auto w = split_stroke(s);
    if (!w || w->key.size() != 1) return std::nullopt;
    if (std::ranges::find(w->modifiers, "shift") == w->modifiers.end()) return std::nullopt;
    const char k = w->key[0];
    char folded = 0;
    if (is_shifted_symbol(k)) folded = k;
    for (const auto& [base, shifted] : kShiftPairs)
        if (base == k) folded = shifted;
    if (!folded) return std::nullopt;
    const auto has = [&](std::initializer_list<std::string_view> names) {
        return std::ranges::any_of(w->modifiers, [&](const std::string& m) { return std::ranges::find(names, m) != names.end(); });
    };
    std::string out;
    if (has({"secondary", "cmd", "win"})) out += "secondary-";
    if (has({"super", "platform"})) out += "super-";
    if (has({"ctrl", "control"})) out += "ctrl-";
    if (has({"alt", "option"})) out += "alt-";
    if (has({"fn"})) out += "fn-";
    return out + folded;
}

}  // namespace

std::vector<std::string_view> strokes_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

bool parses_as_keystrokes(std::string_view text) {
    const auto strokes = strokes_of(text);
    return !strokes.empty() && std::ranges::all_of(strokes, [](std::string_view s) { return Keystroke::parse(s).has_value(); });
}

std::vector<ActionChords> resolve_chords(const Overrides& overrides, Warn warn) {
    std::vector<ActionChords> out;
    for (auto& [name, keys] : default_bindings()) {
        ActionChords c{name, std::move(keys), {}};
        out.push_back(std::move(c));
    }
    for (const auto& [name, value] : overrides) {
        auto it = std::ranges::find(out, name, &ActionChords::action);
        if (it == out.end()) {
            say(warn, fmt::format("keybinding for unknown action {} ignored", in_quotes(name)));
            continue;
        }
        if (const auto* list = std::get_if<std::vector<std::string>>(&value.chords)) {
            it->defaults.clear();
            for (const auto& text : *list) {
                if (text.empty()) continue;
                if (std::ranges::none_of(it->added, [&](const std::string& a) { return same_chord(a, text); }))
                    it->added.push_back(text);
            }
            continue;
        }
        const auto& text = std::get<std::string>(value.chords);
        if (text.empty()) {
            it->defaults.clear();
            continue;
        }
        if (std::ranges::none_of(it->defaults, [&](const std::string& d) { return same_chord(d, text); }))
            it->added.push_back(text);
    }
    return out;
}

std::vector<EffectiveBinding> flatten_chords(const std::vector<ActionChords>& chords) {
    std::vector<EffectiveBinding> out;
    for (const auto& c : chords)
        for (const auto& k : c.defaults) out.emplace_back(c.action, k);
    for (const auto& c : chords)
        for (const auto& k : c.added) out.emplace_back(c.action, k);
    return out;
}

std::vector<EffectiveBinding> effective_bindings(const Overrides& overrides, Warn warn) {
    return flatten_chords(resolve_chords(overrides, warn));
}

std::optional<std::string> folded_spec(std::string_view text) {
    bool any = false;
    std::string out;
    for (auto s : strokes_of(text)) {
        if (!out.empty()) out += ' ';
        if (auto f = fold_stroke(s)) {
            out += *f;
            any = true;
        } else {
            out += s;
        }
    }
    if (!any) return std::nullopt;
    return out;
}

bool same_chord(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const auto fa = folded_spec(a), fb = folded_spec(b);
    return (fa && *fa == b) || (fb && *fb == a) || (fa && fb && *fa == *fb);
}

std::optional<std::string> spec_from_keystroke(const Keystroke& stroke) {
    static constexpr std::array<std::string_view, 7> kModifierKeys{"alt", "cmd", "ctrl", "shift", "control", "platform", "function"};
    if (stroke.key.empty() || std::ranges::find(kModifierKeys, stroke.key) != kModifierKeys.end()) return std::nullopt;
    const auto& m = stroke.modifiers;
    std::string out;
    const bool secondary = m.control && m.shift;
    if (secondary) out += "secondary-";
    if (m.platform) out += "super-";
    if (m.control && !secondary) out += "ctrl-";
    if (m.alt) out += "alt-";
    if (m.shift && !secondary) out += "shift-";
    if (m.function) out += "fn-";
    return out + stroke.key;
}

bool takes_control_code(std::string_view text) {
    if (text.find_first_of(" \t\n") != std::string_view::npos) return false;
    auto ks = Keystroke::parse(text);
    if (!ks) return false;
    const auto& m = ks->modifiers;
    if (!m.control || m.shift || m.alt || m.platform || m.function) return false;
    const std::string& k = ks->key;
    if (k == "space") return true;
    if (k.size() != 1) return false;
    const char c = k[0];
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
    if (c >= '2' && c <= '8') return true;
    return std::string_view("/?@[]^_\\`").find(c) != std::string_view::npos;
}

std::vector<std::string> key_tokens(std::string_view text) {
    std::vector<std::string> out;
    for (auto s : strokes_of(text)) {
        auto ks = Keystroke::parse(s);
        if (!ks) {
            out.push_back(upper(s));
            continue;
        }
        const auto& m = ks->modifiers;
        if (m.control) out.emplace_back("Ctrl");
        if (m.alt) out.emplace_back("Alt");
        if (m.shift) out.emplace_back("Shift");
        if (m.platform) out.emplace_back("Super");
        if (m.function) out.emplace_back("Fn");
        out.push_back(Keystroke{{}, ks->key, std::nullopt}.display());
    }
    return out;
}

std::string key_text(std::string_view text) {
    std::string out;
    for (auto stroke : strokes_of(text)) {
        if (!out.empty()) out += ' ';
        bool first = true;
        for (const auto& token : key_tokens(stroke)) {
            if (!first) out += '+';
            out += token;
            first = false;
        }
    }
    return out;
}

std::optional<ActionEntry> authored_entry(std::string_view name) {
    namespace i18n = lorv_app::i18n;
    for (auto [prefix, group, label] : {std::tuple{std::string_view("ActivateTab"), CommandGroup::TabsPanes, i18n::L10nKey(msg::GoToTabN)},
                                        std::tuple{std::string_view("SelectWorkspace"), CommandGroup::Workspaces, i18n::L10nKey(msg::GoToWorkspaceN)}}) {
        if (name.starts_with(prefix))
            return ActionEntry{group, i18n::fill_once(i18n::t(label), {{"n", name.substr(prefix.size())}})};
    }
    const KeyTableRow* row = find_row(name);
    if (!row) return std::nullopt;
    return ActionEntry{row->group, std::string(i18n::t(row->label))};
}

ActionEntry action_entry(std::string_view name) {
    if (auto e = authored_entry(name)) return *e;
    std::string label;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i > 0 && std::isupper(static_cast<unsigned char>(name[i]))) label += ' ';
        label += name[i];
    }
    return ActionEntry{CommandGroup::Application, label};
}

std::vector<std::pair<std::string, std::vector<std::string>>> effective_chords(const Overrides& overrides) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (auto& c : resolve_chords(overrides)) {
        std::vector<std::string> keys = std::move(c.defaults);
        keys.insert(keys.end(), c.added.begin(), c.added.end());
        out.emplace_back(std::move(c.action), std::move(keys));
    }
    return out;
}

std::optional<std::string> effective_key(std::string_view name, const Overrides& overrides) {
    for (auto& [action, keys] : effective_bindings(overrides))
        if (action == name) return keys;
    return std::nullopt;
}

}  // namespace lorv_app::actions
