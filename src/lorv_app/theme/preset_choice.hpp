#pragma once
// Where a theme choice is stored: the one theme, or, while the theme
// follows the desktop, the theme of its light or dark appearance in force
// (light when the desktop never said). In memory only; the caller saves
// and applies.

#include <string_view>

#include "lorv_ui/app.hpp"

namespace lorv_app::theme {

void write_preset(lorv::ui::App& app, std::string_view id);

}  // namespace lorv_app::theme
