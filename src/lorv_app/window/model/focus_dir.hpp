#pragma once
// Moving the focus to the pane beside the focused one. Geometry picks the
// neighbour; the tab's memory sends a move back the way the user came to
// the pane they came from when several panes border that edge.

#include <optional>

#include "lorv_app/window/model/tab.hpp"

namespace lorv_app::window::model {

// The leaf a move from `from` in direction `d` lands on, updating the
// tab's memory; none (memory untouched) when nothing borders that side.
std::optional<PaneSlot> directional_target(Tab& tab, EntityId from, Dir d);

}  // namespace lorv_app::window::model
