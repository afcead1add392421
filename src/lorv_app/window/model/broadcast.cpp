/*
 * Decides from plain values, without touching a view, which role a pane shows and which panes get
 * a copy of the input.
 */
#include "lorv_app/window/model/broadcast.hpp"

namespace lorv_app::window::model {

BroadcastRole broadcast_role(bool tab_broadcasting, bool excluded, bool is_source) {
    if (!tab_broadcasting) return BroadcastRole::Off;
    // Exclusion is tested before the source, so a focused pane that is left out shows Excluded.
    if (excluded) return BroadcastRole::Excluded;
    return is_source ? BroadcastRole::Source : BroadcastRole::Target;
}

// With panes 1, 2 (excluded) and 3 and emitter 1, the result is {3}.
std::vector<lorv::ui::EntityId> broadcast_targets(lorv::ui::EntityId emitter, const std::vector<BroadcastPane>& panes) {
    std::vector<lorv::ui::EntityId> out;
    for (const auto& p : panes) {
        if (p.id == emitter || p.excluded) continue;
        if (p.exited || p.link_down || p.transfer_running) continue;
        out.push_back(p.id);
    }
    return out;
}

}  // namespace lorv_app::window::model
