#pragma once
// A column of rows that the arrows walk (the theme panel's themes, the SSH
// hosts): Down from the field above them reaches the first, Down and Up
// move along them, and Up from the first goes back to the field.

#include <vector>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::settings {

enum class FocusStep : std::uint8_t {
    Moved,        // the focus is on another row, scrolled into view
    BeforeFirst,  // Up from the first row: the caller gives the field the keys
    None,         // not a step this column takes (Up from the field, Down past the end)
};

// Moves `by` rows (1 or -1) from the focused row; from none of them, Down
// goes to the first. Stops the key's propagation unless nothing happened.
FocusStep step_focus(const std::vector<lorv::ui::FocusHandle>& rows, int by, lorv::ui::Window& window, lorv::ui::App& app);

}  // namespace lorv_app::settings
