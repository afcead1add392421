#pragma once
// A tab's split tree as elements: nested flex rows and columns sized by the
// split ratios, a draggable divider between the children of every split,
// and around every leaf its view with its dimming, its broadcast frame and
// the grip that drags the pane elsewhere.

#include <functional>
#include <memory>
#include <optional>

#include "lorv_app/pane_tree/drop_zone.hpp"
#include "lorv_app/pane_tree/tree.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::pane_tree {

// The window-wide decoration state of one frame of a tab's panes.
struct PaneChrome {
    std::optional<EntityId> dragged_pane;
    // The leaf whose grip band the pointer is over; kept across frames.
    std::shared_ptr<std::optional<EntityId>> revealed = std::make_shared<std::optional<EntityId>>();
    std::shared_ptr<DragState> drag_state = std::make_shared<DragState>();
    bool dim_inactive = true;
    bool show_grips = false;
    // Whether a pane sends or receives broadcast input.
    std::function<bool(EntityId)> broadcasting;
    // A divider drag ended: the layout changed and is to be saved.
    std::function<void(lorv::ui::App&)> on_layout_changed;
};

// The opacity of a leaf: the dragged pane faded most, an unfocused one less.
float leaf_opacity(bool dragging_this, bool dim_inactive, bool focused);

lorv::ui::AnyElement render_pane(const Pane& pane, const PaneChrome& chrome, lorv::ui::Window& window,
                                 lorv::ui::App& app);

// The broadcast frame's orange.
inline constexpr lorv::ui::Hsla kBroadcastColour{0.08f, 0.85f, 0.52f, 1.f};

}  // namespace lorv_app::pane_tree
