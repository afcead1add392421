#pragma once
// Following the desktop's light or dark preference live: the system
// appearance is made global at start, and every change of it (the settings
// portal's colour scheme, else the palette) updates the global and, while
// the theme follows the system, applies the theme again to every window.

#include "lorv_ui/app.hpp"

namespace lorv_app::theme {

void follow_system_appearance(lorv::ui::App& app);

}  // namespace lorv_app::theme
