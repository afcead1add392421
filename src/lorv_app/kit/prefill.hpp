#pragma once
// Selecting the whole text of a freshly shown input box, so that typing
// replaces a prefilled value. The box may not be drawn yet when it is
// asked for, so the selection is tried on the next frames, up to
// `attempts` of them, until the box holds a selection.

#include <cstdint>

#include "lorv_kit/text_input.hpp"

namespace lorv_app::kit {

// Both users (inline rename boxes, the terminal's find bar) give four tries.
inline constexpr std::uint8_t kAttempts = 4;

void try_select(lorv::ui::Window& window, lorv::ui::Entity<lorv::kit::TextInput> input, std::uint8_t attempts);

}  // namespace lorv_app::kit
