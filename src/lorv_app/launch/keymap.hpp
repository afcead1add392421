#pragma once
// The application's key map: the bindings the framework held before the
// application first built its own (the widget kit's), then the extra key
// strokes that follow from the effective bindings, the defaults and the
// user's overrides of config.json, then the fixed bindings no setting
// removes: Tab and Shift+Tab go to the program in a terminal pane and step
// through the workspace switcher, and are bound to nothing anywhere else,
// so no stray focus traversal takes them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lorv_app/actions/overrides.hpp"
#include "lorv_ui/app.hpp"
#include "lorv_ui/keymap.hpp"

namespace lorv_app::launch {

using actions::EffectiveBinding;

// The key strokes bound besides the effective bindings: Alt+Enter inserts
// a newline too when Shift+Enter is bound to it as written.
std::vector<EffectiveBinding> extra_keystrokes(const std::vector<EffectiveBinding>& effective);

// The fixed bindings, in the order they are bound.
std::vector<lorv::ui::KeyBinding> fixed_bindings();

// The framework binding of a bindable action to a key-stroke text, in the
// action's context; none for a name outside the table or a text that does
// not parse.
std::optional<lorv::ui::KeyBinding> make_binding(std::string_view name, std::string_view keys);
// Appends the binding and, when the text folds, the binding of its fold;
// false for an unknown action.
bool push_binding(std::vector<lorv::ui::KeyBinding>& list, std::string_view name, std::string_view keys);

// The bindings of the effective list, the extra key strokes and the fixed
// bindings after `base`, with the problems logged.
std::vector<lorv::ui::KeyBinding> assemble_bindings(std::vector<lorv::ui::KeyBinding> base,
                                                    const actions::Overrides& overrides);

// Replaces the framework's key map in one step. The base bindings are
// taken from the key map the first time, when none were recorded yet.
void rebuild_keymap(lorv::ui::App& app);

// What a reloaded configuration is compared by to decide on a rebuild:
// the overrides sorted by name, the preset and the prefix.
std::string keybinding_config(lorv::ui::App& app);

}  // namespace lorv_app::launch
