#pragma once
// The changed files by keys, as a list of a Linux desktop takes them: the
// list is one stop of Tab (the row the keys were last on, else the first
// drawn), Up and Down step between headers and rows, Home and End go to the
// ends, Enter and Space do what a click does (a row opens its diff, a
// header folds), Left folds a header or goes from a row to its header,
// Right unfolds, Menu and Shift+F10 open a row's menu. Tab from a focused
// row reaches its buttons, which show while the keys are in the row.
// Escape is left to the panel, which gives the keys back to the pane.

#include <optional>
#include <vector>

#include "lorv_app/scm/tab/panel.hpp"

namespace lorv_app::scm::tab {

// The groups column's padding above its first item.
inline constexpr float kListTop = 2;

// How one drawn item takes the keys this frame.
struct ItemKeys {
    lorv::ui::FocusHandle focus;
    bool stop = false;                                           // the list's tab stop
    bool focused = false;                                        // the item itself has the focus: it draws the ring
    bool inside = false;                                         // the focus is on the item or one of its buttons
    std::optional<lorv::ui::Entity<lorv::kit::MenuState>> menu;  // a row the Menu key opens
};

// The drawn items' keys, in the order of `items[win.first, win.end)`; keeps
// the focus of the items drawn (and of the current one) and drops the rest.
std::vector<ItemKeys> drawn_item_keys(ScmPanelState& s, const std::vector<GroupItem>& items, const ItemWindow& win,
                                      const gst::WorkingTreeStatus& status, Window& window, App& app);
// The list's focus and key handling, on the column that holds the items.
void take_list_keys(lorv::ui::Div& list, ScmPanelState& s, const Shown& shown);
// A click on an item makes it the one the next Tab lands on.
void make_current(App& app, lorv::ui::WindowId window, std::string key);

}  // namespace lorv_app::scm::tab
