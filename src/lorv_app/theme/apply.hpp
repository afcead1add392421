#pragma once
// The one place where a theme takes effect: the theme the configuration
// names now becomes the native appearance, the derived colour globals, the
// window background and the widget kit's theme. Callers change the
// configuration global first, then call it.

#include <string>

#include "lorv_ui/app.hpp"

namespace lorv_app::theme {

// The kit's interface font as it was at the first application.
struct StockUiFont {
    std::string family;
};

// Where the window's title-bar buttons sit, in logical pixels.
inline constexpr lorv::ui::Point kTitleBarButtons{9, 13};

void apply_theme(lorv::ui::Window* window, lorv::ui::App& app);
// Applies it to every open window (the application's globals alone when
// none is open).
void apply_theme_to_all(lorv::ui::App& app);

}  // namespace lorv_app::theme
