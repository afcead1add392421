#pragma once
// The page of a window without tabs: the product name in block glyphs with
// a blinking cursor, the last failure to open a tab, and four rows that
// name what to do next with their key chords.

#include <functional>
#include <optional>
#include <string>

#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {

inline constexpr std::size_t kHomeLabelChars = 20;

// At most 20 characters, cut ones ending in "…".
std::string clamp_label(std::string_view label);
// The label of the newest closed tab for the reopen row: its own name
// trimmed, else the last component of its first pane's directory; none
// when neither gives one.
std::optional<std::string> reopen_label(const std::vector<lorv_app::window::model::SessionTab>& closed);

struct HomeInputs {
    const lorv_app::window::model::LorvApp* state = nullptr;
    lorv::ui::FocusHandle focus;
    std::string terminal_font;
    bool cursor_visible = true;
    // Opens a new tab with the default shell (Enter, or a left click).
    std::function<void(lorv::ui::App&)> new_tab;
};

lorv::ui::AnyElement home_page(const HomeInputs& in, lorv::ui::Window& window, lorv::ui::App& app);

}  // namespace lorv_app::window::view
