#pragma once
// The user's key bindings over the defaults: the `keybindings` object of
// config.json maps a bare action name to one key stroke (added beside the
// default; "" removes every binding) or a list (replaces the default; []
// removes every binding). Also when two key-stroke texts are one chord, the
// text of a pressed key, and what the listings show.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_app/actions/key_table.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_ui/keystroke.hpp"

namespace lorv_app::actions {

using Overrides = std::map<std::string, lorv_core::config::KeybindingOverride>;

struct ActionChords {
    std::string action;
    std::vector<std::string> defaults;  // what the user left of the default
    std::vector<std::string> added;     // in the override's order
    bool operator==(const ActionChords&) const = default;
};

// An action's bare name and one key-stroke text.
using EffectiveBinding = std::pair<std::string, std::string>;

// A problem found while reading the overrides or binding them; logged,
// never shown.
using Warn = void (*)(const std::string& message);

// One entry per table row, in table order. An override for a name outside
// the table is skipped with a warning.
std::vector<ActionChords> resolve_chords(const Overrides& overrides, Warn warn = nullptr);

// Every default still in force, actions in table order, then every added
// key stroke, actions in table order.
std::vector<EffectiveBinding> flatten_chords(const std::vector<ActionChords>& chords);
std::vector<EffectiveBinding> effective_bindings(const Overrides& overrides, Warn warn = nullptr);

// The key strokes of a text, split at white space, and whether there is
// one at least and each parses.
std::vector<std::string_view> strokes_of(std::string_view text);
bool parses_as_keystrokes(std::string_view text);

// A key stroke written with Shift and a one-character key, in the form
// the US keyboard gives without Shift named: "secondary-shift-=" folds to
// "secondary-+", "ctrl-shift-1" to "ctrl-!". None when nothing folds;
// letters never fold.
std::optional<std::string> folded_spec(std::string_view text);
// The same texts, or one the fold of the other, or both folding alike.
// Nothing else is normalised: "cmd-t" and "secondary-t" differ.
bool same_chord(std::string_view a, std::string_view b);

// The text a pressed key is recorded as: "secondary-" for Ctrl+Shift,
// then the other modifiers held, then the key; none for a modifier alone.
std::optional<std::string> spec_from_keystroke(const lorv::ui::Keystroke& stroke);

// Whether binding this text takes a control code away from the shell:
// Control alone with a letter, one of / ? @ [ ] ^ _ \ `, a digit 2 to 8 or
// space, on a single stroke.
bool takes_control_code(std::string_view text);

// What key badges, menus and the palette show for a key-stroke text, one
// token per modifier in the order written and one for the key: "Ctrl",
// "Shift", "T" for "secondary-t"; words, as this desktop writes them.
std::vector<std::string> key_tokens(std::string_view text);
// The same as one text, as a badge reads aloud: a stroke's tokens joined
// by "+", strokes by a space ("Ctrl+Shift+T", "Ctrl+K Ctrl+C").
std::string key_text(std::string_view text);

// The group and label of an action; names outside the table are listed
// under Application with their camel case split into words.
struct ActionEntry {
    CommandGroup group;
    std::string label;
};
std::optional<ActionEntry> authored_entry(std::string_view name);
ActionEntry action_entry(std::string_view name);

// Each row's key strokes in force, defaults first; every row listed.
std::vector<std::pair<std::string, std::vector<std::string>>> effective_chords(const Overrides& overrides);
// The first effective key stroke of an action.
std::optional<std::string> effective_key(std::string_view name, const Overrides& overrides);

}  // namespace lorv_app::actions
