#pragma once
// Setting the kit up in an application: its theme global, its key
// bindings, and the handlers of its application-wide actions.

#include "lorv_kit/theme.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv::kit {

// Installs the stock theme of `mode` (unless a theme is set already), the
// kit's key bindings and its focus traversal (Tab, Shift+Tab).
void init(ui::App& app, ThemeMode mode = ThemeMode::Dark);

// The key bindings of the kit's components (text inputs, menus, lists).
std::vector<ui::KeyBinding> default_bindings();

}  // namespace lorv::kit
