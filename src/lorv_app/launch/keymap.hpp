#pragma once
// The application's key map: the bindings the framework held before the
// application first built its own (the widget kit's), then the extra key
// strokes that follow from the effective bindings, then the fixed bindings
// no setting removes: Tab and Shift+Tab go to the program in a terminal
// pane and step through the workspace switcher, and are bound to nothing
// anywhere else, so no stray focus traversal takes them.

#include <string>
#include <utility>
#include <vector>

#include "lorv_ui/app.hpp"
#include "lorv_ui/keymap.hpp"

namespace lorv_app::launch {

// An action's bare name ("InsertNewline") and one key-stroke text.
using EffectiveBinding = std::pair<std::string, std::string>;

// The key strokes bound besides the effective bindings: Alt+Enter inserts
// a newline too when Shift+Enter is bound to it as written.
std::vector<EffectiveBinding> extra_keystrokes(const std::vector<EffectiveBinding>& effective);

// The fixed bindings, in the order they are bound.
std::vector<lorv::ui::KeyBinding> fixed_bindings();

// Replaces the framework's key map in one step: the base bindings, the
// extra key strokes, then the fixed bindings. The base bindings are taken
// from the key map the first time, when none were recorded yet.
void rebuild_keymap(lorv::ui::App& app);

}  // namespace lorv_app::launch
