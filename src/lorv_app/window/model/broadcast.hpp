#pragma once
// Which panes of a broadcasting tab get a copy of what the user typed into
// one of them, and the role each pane shows.

#include <cstdint>
#include <vector>

#include "lorv_ui/entity.hpp"

namespace lorv_app::window::model {

enum class BroadcastRole : std::uint8_t { Off = 0,
                                          Source = 1,
                                          Target = 2,
                                          Excluded = 3 };

// One terminal of the tab, in tree order, as the copy sees it.
struct BroadcastPane {
    lorv::ui::EntityId id = 0;
    bool excluded = false;   // left out by the user
    bool exited = false;     // its shell ended
    bool link_down = false;  // its link is known and not connected
    bool transfer_running = false;
};

BroadcastRole broadcast_role(bool tab_broadcasting, bool excluded, bool is_source);

// The panes, in order, that get the bytes typed into `emitter`.
std::vector<lorv::ui::EntityId> broadcast_targets(lorv::ui::EntityId emitter, const std::vector<BroadcastPane>& panes);

}  // namespace lorv_app::window::model
