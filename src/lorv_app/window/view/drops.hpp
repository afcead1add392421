#pragma once
// The requests that drags leave for the next frame: a tab reorder or a
// move into a sidebar group, a tab dropped onto a pane, a pane dragged out
// onto the tab bar, a pane dropped inside its tab. Handlers write these
// shared cells while the pointer moves; the root view's next frame applies
// them once, in that order (`RootView::apply_drops`).

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "lorv_app/pane_tree/drop_zone.hpp"
#include "lorv_app/window/model/session.hpp"
#include "lorv_ui/geometry.hpp"

namespace lorv_app::window::view {

// A drag reorder of tabs or sidebar group headers.
struct TabReorder {
    // Entry i is the old index of the tab that goes to position i.
    std::vector<std::size_t> pending_order;
    // For a sidebar tab drag: the group the tab moves into.
    std::optional<lorv_app::window::model::GroupKey> pending_group;
    bool tab_drag = false;
    lorv_app::window::model::TabId tab;
    bool over_pane = false;
};

// A tab dropped onto a pane of the active tab.
struct TabOntoPane {
    lorv_app::window::model::TabId tab;
    pane_tree::SlotZone zone;
};

// A pane of the active tab dragged out onto the tab bar becomes a tab at
// `index`.
struct NewTabSlot {
    lorv::ui::EntityId pane = 0;
    std::size_t index = 0;
};

// A tab chip or sidebar row as last painted.
struct EntryBounds {
    std::size_t tab = 0;
    lorv::ui::Bounds bounds;
};

struct DropRecords {
    std::shared_ptr<std::optional<TabReorder>> reorder = std::make_shared<std::optional<TabReorder>>();
    std::shared_ptr<std::optional<TabOntoPane>> tab_onto_pane = std::make_shared<std::optional<TabOntoPane>>();
    std::shared_ptr<std::optional<NewTabSlot>> new_tab_slot = std::make_shared<std::optional<NewTabSlot>>();
    // The pane area reported a pane dropped on it; its drag state says where.
    std::shared_ptr<bool> pane_dropped = std::make_shared<bool>(false);
    // The tab dragged over a pane of the active tab, where the last frame
    // found it; a release over the panes makes it `tab_onto_pane`.
    std::shared_ptr<std::optional<TabOntoPane>> tab_hover = std::make_shared<std::optional<TabOntoPane>>();
    std::shared_ptr<std::vector<EntryBounds>> tab_bounds = std::make_shared<std::vector<EntryBounds>>();
    std::shared_ptr<std::vector<EntryBounds>> row_bounds = std::make_shared<std::vector<EntryBounds>>();
};

// Where a pane dragged over the tab bar would become a tab, and the bar
// that marks it.
struct DetachSlot {
    std::size_t slot = 0;
    std::size_t insert_at = 0;
    lorv::ui::Bounds marker;
};

inline constexpr float kSlotMarkerThickness = 3;
inline constexpr float kSlotMarkerOutset = 5;

// `horizontal`: the strip (entries side by side), else the sidebar's rows.
// None without entries.
std::optional<DetachSlot> detach_slot(std::vector<EntryBounds> entries, lorv::ui::Point pointer, bool horizontal,
                                      std::size_t tab_count);

}  // namespace lorv_app::window::view
