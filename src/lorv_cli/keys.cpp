#include "lorv_cli/keys.hpp"

#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

#include "lorv_cli/words.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_cli::keys {

namespace text = lorv_core::base::text;

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kNamed{{
    {"enter", "\r"},
    {"escape", "\x1b"},
    {"tab", "\t"},
    {"backtab", "\x1b[Z"},
    {"space", " "},
    {"backspace", "\x7f"},
    {"delete", "\x1b[3~"},
    {"up", "\x1b[A"},
    {"down", "\x1b[B"},
    {"right", "\x1b[C"},
    {"left", "\x1b[D"},
    {"home", "\x1b[H"},
    {"end", "\x1b[F"},
    {"pageup", "\x1b[5~"},
    {"pagedown", "\x1b[6~"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kAliases{{
    {"return", "enter"},
    {"cr", "enter"},
    {"esc", "escape"},
    {"del", "delete"},
    {"bs", "backspace"},
    {"shift-tab", "backtab"},
    {"pgup", "pageup"},
    {"pgdn", "pagedown"},
    {"pgdown", "pagedown"},
}};


std::optional<std::string_view> strip_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (auto p : prefixes)
        if (text.starts_with(p) && text.size() > p.size()) return text.substr(p.size());
    return std::nullopt;
}

}  // namespace

std::string vocabulary() {
    std::string out;
    for (const auto& [name, _] : kNamed) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out + ", C-<char> (Ctrl), M-<char> (Alt)";
}

std::string aliases() {
    std::string out;
    for (const auto& [alias, _] : kAliases) {
        if (!out.empty()) out += ", ";
        out += alias;
    }
    return out;
}

std::expected<Key, std::string> parse(std::string_view argument) {
    std::string_view trimmed = text::trim(argument);
    std::string lowered(trimmed);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string_view name = lowered;
    for (const auto& [alias, target] : kAliases)
        if (name == alias) name = target;
    for (const auto& [key, bytes] : kNamed)
        if (name == key) return Key{std::string(key), std::string(bytes)};

    if (auto rest = strip_any(lowered, {"c-", "ctrl-", "control-"})) {
        if (words::char_count(*rest) != 1)
            return std::unexpected("'" + std::string(*rest) + "' is not a Ctrl chord — it takes a single character, as in C-c");
        char c = (*rest)[0];
        int byte = -1;
        if (c >= 'a' && c <= 'z')
            byte = static_cast<int>(c) - 0x60;
        else if (c == '@')
            byte = 0x00;
        else if (c == '[')
            byte = 0x1B;
        else if (c == '\\')
            byte = 0x1C;
        else if (c == ']')
            byte = 0x1D;
        else if (c == '^')
            byte = 0x1E;
        else if (c == '_')
            byte = 0x1F;
        else if (c == '?')
            byte = 0x7F;
        if (byte < 0)
            return std::unexpected("Ctrl-" + std::string(*rest) +
                                   " is not a control character — Ctrl takes a-z or one of @ [ \\ ] ^ _ ?");
        return Key{"c-" + std::string(*rest), std::string(1, static_cast<char>(byte))};
    }
    if (strip_any(lowered, {"m-", "alt-", "meta-"})) {
        // The prefix is ASCII, so it is as long in the trimmed text.
        std::size_t prefix = lowered.starts_with("m-") ? 2 : lowered.starts_with("alt-") ? 4
                                                                                         : 5;
        std::string_view rest = trimmed.substr(prefix);
        if (words::char_count(rest) != 1)
            return std::unexpected("'" + std::string(argument) + "' is not a key — Alt takes a single character, as in M-x");
        return Key{"m-" + std::string(rest), "\x1b" + std::string(rest)};
    }
    return std::unexpected("'" + std::string(argument) + "' is not a key. Known keys: " + vocabulary() +
                           ". Anything else can be sent as text.");
}

}  // namespace lorv_cli::keys
