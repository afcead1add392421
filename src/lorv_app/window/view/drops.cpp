/*
 * Follows tab and pane drags and, once they end, turns them into changes of the tab list and the
 * pane trees. While a drag runs, track_tab_drag and detach_marker compare the pointer with the
 * measured bounds and leave what they find in the cells of `drops`. apply_drops empties those
 * cells, so a result is used once, and runs the steps within one state update. The active tab is
 * known by its index, so a step that inserts, removes or reorders tabs has to correct `active` as
 * well.
 */
#include "lorv_app/window/view/drops.hpp"

#include <algorithm>
#include <compare>

#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/title_bar.hpp"

namespace lorv_app::window::view {

namespace {

namespace log = lorv_core::base::log;
using namespace lorv::ui;
using lorv_app::window::model::Tab;
constexpr std::string_view kDropsLog = "lorv_app::window::view";

// These three pick the axis, x and width for a horizontal bar or y and height for a vertical one,
// so detach_slot needs its arithmetic only once.
float start_of(const Bounds& b, bool horizontal) { return horizontal ? b.origin.x : b.origin.y; }
float extent_of(const Bounds& b, bool horizontal) { return horizontal ? b.size.width : b.size.height; }
float end_of(const Bounds& b, bool horizontal) { return start_of(b, horizontal) + extent_of(b, horizontal); }

// An empty order counts as unchanged, so it leads to no save and no redraw.
bool is_identity(const std::vector<std::size_t>& order) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] != i) return false;
    return true;
}

// Step 1: a finished reorder (or a move into a sidebar group).
void apply_reorder(std::optional<TabReorder> reorder, LorvApp& s, Context<LorvApp>& cx) {
    if (!reorder) return;
    // A move into a group excludes a reorder: this branch returns even when the tab is no longer
    // in the list, and any pending order is ignored.
    if (reorder->tab_drag && reorder->pending_group) {
        for (auto& t : s.tabs)
            if (t.id == reorder->tab) {
                t.group = *reorder->pending_group;
                s.save_session(cx);
                cx.notify();
            }
        return;
    }
    // Entry i holds the old index of the tab that ends up at place i. An order of another length
    // than the list does not describe it and is dropped, which also covers one that apply_drops
    // cleared and the strip did not refill.
    auto& order = reorder->pending_order;
    if (order.size() != s.tabs.size() || is_identity(order)) return;
    // Checks for a true permutation before anything is moved. With {0, 0, 2} the second 0 is
    // refused; going on would move the same tab out twice and lose tab 1.
    std::vector<bool> seen(order.size(), false);
    for (std::size_t i : order) {
        if (i >= seen.size() || seen[i]) return;
        seen[i] = true;
    }
    std::vector<Tab> rebuilt;
    rebuilt.reserve(order.size());
    // The same tab stays active at its new place. With the order {2, 0, 1} and tab 0 active, old
    // index 0 is found at i = 1, so active becomes 1. The comparison uses s.active, which stays
    // unchanged until the end.
    std::size_t active = s.active;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == s.active) active = i;
        rebuilt.push_back(std::move(s.tabs[order[i]]));
    }
    s.tabs = std::move(rebuilt);
    s.active = active;
    s.save_session(cx);
    cx.notify();
}

// Step 2: a tab dropped onto a pane of the active tab joins it there.
// Returns the id of a tab that left the list (for the rename in progress).
void apply_tab_onto_pane(const TabOntoPane& drop, LorvApp& s, Context<LorvApp>& cx) {
    // A tab cannot be grafted into itself, so dropping the active tab on its own panes ends here.
    Tab* active = s.active_tab();
    if (!active || active->id == drop.tab) return;
    // Only some kinds of zone name a target pane. For those without one the pointer is null and
    // the check below is skipped.
    const auto* target = std::visit(
        [](const auto& z) -> const pane_tree::PaneSlot* {
            if constexpr (requires { z.target; })
                return &z.target;
            else
                return nullptr;
        },
        drop.zone.v);
    // The named pane must still be in the active tab; it may have closed or the active tab may
    // have changed since the zone was recorded.
    if (target && !active->holds(target->id())) return;
    auto it = std::find_if(s.tabs.begin(), s.tabs.end(), [&](const Tab& t) { return t.id == drop.tab; });
    if (it == s.tabs.end()) return;
    const std::size_t from = static_cast<std::size_t>(it - s.tabs.begin());
    Tab moved = std::move(*it);
    s.tabs.erase(it);
    // Removing an earlier tab shifts the active one down: with A, B, C and C active at 2, taking
    // out A leaves C at 1. The removed tab is never the active one, as that was ruled out above.
    if (from < s.active) --s.active;
    // Looked up again by index, because the erase moves elements and the `active` pointer may no
    // longer refer to the same tab.
    Tab& host = s.tabs[s.active];
    // Taken before the graft, which consumes the pane tree; it names the pane to focus afterwards.
    const auto first = moved.pane.first_leaf();
    // A refused graft hands the tree back, and the tab returns to its old place with nothing
    // saved.
    if (auto back = pane_tree::graft(host.pane, std::move(moved.pane), drop.zone)) {
        moved.pane = std::move(*back);
        // Undoes the shift made by the erase. Equality counts: with the dropped tab at 1 and the
        // active one at 2, active is now 1, and reinserting at 1 pushes it back to 2.
        const bool before_active = from <= s.active;
        s.tabs.insert(s.tabs.begin() + static_cast<std::ptrdiff_t>(from), std::move(moved));
        if (before_active) ++s.active;
        log::info(kDropsLog, "the dropped tab could not be placed beside that pane");
        return;
    }
    // The zoom ends because the active tab's layout has changed and the new pane would otherwise
    // stay hidden behind the zoomed one.
    s.zoomed.reset();
    if (first) s.focus_leaf(*first, cx);
    s.save_session(cx);
    cx.notify();
}

// Step 4: a pane of the active tab becomes a tab of its own.
void apply_new_tab_slot(const NewTabSlot& slot, LorvApp& s, Context<LorvApp>& cx) {
    Tab* active = s.active_tab();
    if (!active) return;
    // A copy of the slot, since close_leaf below takes the leaf out of the tree while the new tab
    // still needs it.
    std::optional<pane_tree::PaneSlot> leaf;
    for (const auto& l : active->pane.leaves())
        if (l.id() == slot.pane) leaf = l;
    // Goes on only when the pane really left its tab; otherwise the same pane would sit in two
    // tabs.
    if (!leaf || active->pane.close_leaf(slot.pane) != pane_tree::CloseResult::Closed) return;
    // The tab goes into the group its directory would give a new pane; a
    // placeholder has no directory yet and takes the default group.
    Tab tab{pane_tree::Pane(*leaf)};
    std::optional<std::string> cwd;
    if (const auto* view = leaf->as_terminal())
        if (const auto* v = view->read(cx.app()))
            if (auto dir = v->spawnable_cwd()) cwd = dir->string();
    if (cwd)
        if (auto group = s.spawn_group(cwd, cx.app())) tab.group = std::move(*group);
    // The index was measured against the list as it was during the drag, and an earlier step may
    // have shortened it: index 4 with 3 tabs left becomes 3, the end.
    const std::size_t at = std::min(slot.index, s.tabs.size());
    s.tabs.insert(s.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
    // The detached pane's tab becomes the active one, so the old index needs no shifting after the
    // insert.
    s.active = at;
    s.zoomed.reset();
    s.focus_active(cx);
    s.save_session(cx);
    cx.notify();
}

// Step 5: a pane moved inside its tab.
void apply_pane_drop(const pane_tree::DragState& drag, LorvApp& s, Context<LorvApp>& cx) {
    Tab* active = s.active_tab();
    if (!active || !drag.pane || !drag.zone) return;
    // The zone was recorded during the drag, so it is matched against the leaves the tab has now.
    // If it no longer maps, or the drop is refused, neither zoom nor focus changes.
    auto mapped = pane_tree::map_zone(*drag.zone, active->pane.leaves());
    if (!mapped || !pane_tree::apply_drop(active->pane, *drag.pane, *mapped)) return;
    s.zoomed.reset();
    // The leaves are listed again after the drop, and focus follows the moved pane to its new
    // place.
    for (const auto& l : active->pane.leaves())
        if (l.id() == *drag.pane) s.focus_leaf(l, cx);
    s.save_session(cx);
    cx.notify();
}

}  // namespace

// Finds the gap between tabs nearest the pointer and the marker to draw there. The entries are
// taken by value because they are filtered and sorted here. `slot` counts places among the
// laid-out entries, while `insert_at` is an index into the tab list.
std::optional<DetachSlot> detach_slot(std::vector<EntryBounds> entries, Point pointer, bool horizontal,
                                      std::size_t tab_count) {
    // Entries not laid out (no width or height, or not a number) mark no
    // place; the rest go in total order, so a stray NaN cannot upset the sort.
    std::erase_if(entries, [](const EntryBounds& e) { return !(e.bounds.size.width > 0 && e.bounds.size.height > 0); });
    if (entries.empty()) return std::nullopt;
    std::stable_sort(entries.begin(), entries.end(), [&](const EntryBounds& a, const EntryBounds& b) {
        return std::strong_order(start_of(a.bounds, horizontal), start_of(b.bounds, horizontal)) < 0;
    });
    const float at = horizontal ? pointer.x : pointer.y;
    std::size_t slot = 0;
    // An entry is passed once the pointer is beyond its middle. With entries at 0 and 100, each
    // 100 wide, the middles are 50 and 150: a pointer at 120 gives slot 1, and one at exactly 50
    // still gives slot 0.
    while (slot < entries.size()) {
        const Bounds& b = entries[slot].bounds;
        if (start_of(b, horizontal) + extent_of(b, horizontal) / 2 >= at) break;
        ++slot;
    }
    DetachSlot out;
    out.slot = slot;
    // The entry's own tab index is used, as it can differ from `slot` when entries were dropped or
    // sorted. Past the last entry the tab goes to the end of the whole list.
    out.insert_at = slot < entries.size() ? entries[slot].tab : tab_count;
    float boundary = 0;
    const Bounds* beside = nullptr;
    // At either end the marker stands a little outside the outermost entry; in between it sits in
    // the middle of the gap, so an end at 100 and a start at 104 give 102.
    if (slot == 0) {
        beside = &entries.front().bounds;
        boundary = start_of(*beside, horizontal) - kSlotMarkerOutset;
    } else if (slot == entries.size()) {
        beside = &entries.back().bounds;
        boundary = end_of(*beside, horizontal) + kSlotMarkerOutset;
    } else {
        beside = &entries[slot].bounds;
        boundary = (end_of(entries[slot - 1].bounds, horizontal) + start_of(*beside, horizontal)) / 2;
    }
    // Centres the marker's thickness on the boundary; its length and its position across the bar
    // come from the entry beside it.
    const float start = boundary - kSlotMarkerThickness / 2;
    if (horizontal)
        out.marker = Bounds{{start, beside->origin.y}, {kSlotMarkerThickness, beside->size.height}};
    else
        out.marker = Bounds{{beside->origin.x, start}, {beside->size.width, kSlotMarkerThickness}};
    return out;
}

// Collects what the last drags left behind, then applies it in a fixed order. The cells are
// emptied even if the step later refuses the drop, so a failed drop is not tried again.
void RootView::apply_drops(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    // 1. Tab order and groups: a drag in progress keeps its reorder, whose
    // strip writes its pending order again this frame.
    std::optional<TabReorder> reorder;
    if (app.has_active_drag()) {
        // Without the clearing, a pending order from an earlier frame would be applied at the end
        // of a drag whose strip had stopped writing one.
        if (*drops.reorder) {
            (*drops.reorder)->pending_order.clear();
            (*drops.reorder)->pending_group.reset();
        }
    } else {
        reorder = std::exchange(*drops.reorder, std::nullopt);
    }
    // 2. A tab onto a pane replaces the reorder it ended, the strip's too.
    auto onto = std::exchange(*drops.tab_onto_pane, std::nullopt);
    if (onto) {
        tab_strip::area_state(window, app).update(app, [](tab_strip::AreaState& a, Context<tab_strip::AreaState>&) {
            a.reorder.reset();
        });
    }
    // 3. The pane drag of the last frame, taken once.
    pane_tree::DragState pane_drag;
    // The drag state is taken only after a drop, so a pane drag still under way keeps its state in
    // the area.
    const bool pane_dropped = std::exchange(*drops.pane_dropped, false);
    if (pane_dropped) {
        area.update(app, [&](pane_tree::PaneArea& a, Context<pane_tree::PaneArea>&) {
            pane_drag = std::exchange(*a.chrome.drag_state, pane_tree::DragState{});
        });
    }
    // A slot is rewritten by every frame of the drag; it applies once the
    // drag has ended over the tab bar.
    auto slot = std::exchange(*drops.new_tab_slot, std::nullopt);
    if (app.has_active_drag()) slot.reset();
    // Frames without a drop stop here and touch neither the state nor the rename.
    if (!reorder && !onto && !slot && !pane_dropped) return;
    // Each pair is exclusive. A graft wins over the reorder of the same drag, and a pane released
    // over the tab bar becomes a tab instead of also moving inside its old one.
    with_state(app, [&](LorvApp& s, Context<LorvApp>& scx) {
        if (onto)
            apply_tab_onto_pane(*onto, s, scx);
        else
            apply_reorder(std::move(reorder), s, scx);
        if (slot)
            apply_new_tab_slot(*slot, s, scx);
        else if (pane_dropped)
            apply_pane_drop(pane_drag, s, scx);
    });
    // An inline rename whose tab has gone ends without a commit.
    if (renaming) {
        // Read after the update, because a graft may just have removed the tab being renamed.
        const auto& tabs = app_state(app).tabs;
        if (std::none_of(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == renaming->tab_id; }))
            renaming.reset();
    }
}

// Tells whether a tab is being dragged, which is true even when it has nowhere to land. The
// landing and the hover cell are cleared first, so neither outlasts the pointer leaving a pane or
// the end of the drag.
bool RootView::track_tab_drag(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    tab_landing.reset();
    drops.tab_hover->reset();
    const ActiveDrag* drag = app.active_drag();
    if (!drag || !drag->get<tab_strip::DragTab>()) return false;
    auto strip = tab_strip::area_state(window, app);
    const tab_strip::AreaState* st = strip.read(app);
    if (!st || !st->reorder || !st->reorder->tab_drag || st->reorder->finished) return true;
    const TabId dragged = st->reorder->tab_id;
    const LorvApp& s = app_state(app);
    const auto& measured = *area.read(app)->pane_bounds;
    // A tab lands beside a pane of the active tab: not onto itself, and
    // not while one pane fills the window.
    const Tab* host = s.active < s.tabs.size() ? &s.tabs[s.active] : nullptr;
    auto source = std::find_if(s.tabs.begin(), s.tabs.end(), [&](const Tab& t) { return t.id == dragged; });
    // `measured` is empty until the pane area has bounds. A zoomed pane blocks the landing only if
    // it belongs to the active tab.
    if (host && host->id != dragged && source != s.tabs.end() && measured && !(s.zoomed && host->holds(s.zoomed->id()))) {
        const pane_tree::Quad whole{measured->origin.x, measured->origin.y, measured->size.width, measured->size.height};
        const Point pointer = window.mouse_position();
        // Three steps that may each come up empty: the zone under the pointer, its match among the
        // tab's leaves, and the place the graft would take. The hover cell is filled only when all
        // succeed, so a drop is offered only where a landing can be shown.
        auto zone = pane_tree::zone_at(whole, pane_tree::leaf_bounds(host->pane, whole), pointer.x, pointer.y);
        auto mapped = zone ? pane_tree::map_zone(*zone, host->pane.leaves()) : std::nullopt;
        tab_landing = mapped ? pane_tree::graft_landing(host->pane, source->pane, *mapped, whole) : std::nullopt;
        if (tab_landing) *drops.tab_hover = TabOntoPane{dragged, *mapped};
    }
    // Over a pane the strip shows no reorder, and a release grafts the tab.
    const bool over = drops.tab_hover->has_value();
    // The strip is updated only when something differs: the pointer crossed into or out of a pane,
    // or a pending reorder is still set while over one.
    if (st->reorder->over_pane != over || (over && st->reorder->pending))
        strip.update(app, [over](tab_strip::AreaState& a, Context<tab_strip::AreaState>&) {
            a.reorder->over_pane = over;
            if (over) a.reorder->pending.reset();
        });
    return true;
}

// While a pane is dragged over the tab bar, records where it would become a tab and returns the
// line that marks the place.
std::optional<AnyElement> RootView::detach_marker(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    const ActiveDrag* drag = app.active_drag();
    const auto* dragged = drag ? drag->get<pane_tree::DragPane>() : nullptr;
    if (!dragged) return std::nullopt;
    const LorvApp& s = app_state(app);
    if (s.active >= s.tabs.size()) return std::nullopt;
    const Tab& tab = s.tabs[s.active];
    // A tab's only pane is a tab already, so detaching needs at least two. The pane must also
    // belong to the active tab, the one apply_new_tab_slot takes it from.
    if (tab.pane.leaves().size() < 2 || !tab.holds(dragged->pane)) return std::nullopt;
    const Point pointer = window.mouse_position();
    const bool left = tab_bar_is_left(app);
    std::optional<DetachSlot> slot;
    // With the bar on top only the height is tested, so the empty stretch after the last tab
    // counts too and gives the place at the end.
    if (!left && pointer.y >= 0 && pointer.y <= lorv::kit::kTitleBarHeight) {
        slot = detach_slot(*drops.tab_bounds, pointer, true, s.tabs.size());
    } else if (left && !sidebar_collapsed && !drops.row_bounds->empty()) {
        // The first row's left and right edges stand for the whole list; the pointer's height is
        // left to detach_slot, so below the last row means the end.
        float x0 = drops.row_bounds->front().bounds.origin.x;
        float x1 = x0 + drops.row_bounds->front().bounds.size.width;
        if (pointer.x >= x0 && pointer.x <= x1) slot = detach_slot(*drops.row_bounds, pointer, false, s.tabs.size());
    }
    // Outside the bar nothing is written, and since apply_drops empties the cell, a pane that has
    // left the bar again does not become a tab.
    if (!slot) return std::nullopt;
    *drops.new_tab_slot = NewTabSlot{dragged->pane, slot->insert_at};
    const Bounds& m = slot->marker;
    return AnyElement(div()
                          .id("tab-insertion-marker")
                          .position_absolute()
                          .left(px(m.origin.x))
                          .top(px(m.origin.y))
                          .w(px(m.size.width))
                          .h(px(m.size.height))
                          .rounded_full()
                          .bg(lorv::kit::Theme::of(app).color(lorv::kit::Slot::DragBorder)));
}

// The request holds a tab id, not an index, and stays pending until a tab with that id is in the
// list.
void RootView::apply_pending_activation(Context<RootView>& cx) {
    if (!pending_activation) return;
    const auto& tabs = app_state(cx.app()).tabs;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == *pending_activation) {
            // Cleared before activating, so the request is carried out once. The return matters as
            // well, since the loop must not read the cleared id again.
            pending_activation.reset();
            with_state(cx.app(), [&](LorvApp& s, Context<LorvApp>& scx) { s.activate(i, scx); });
            return;
        }
}

void RootView::stamp_active_tab(Context<RootView>& cx) {
    const LorvApp& s = app_state(cx.app());
    if (s.active >= s.tabs.size()) return;
    // The newest stamp equals the clock, so an active tab that already carries it is left alone.
    // With the clock at 7 and a stamp of 5, both become 8, and the next call stops here. At clock
    // 0 nothing has been stamped, so a tab whose stamp is also 0 still gets its first.
    if (s.activation_clock != 0 && s.tabs[s.active].last_active == s.activation_clock) return;
    // A stamp is bookkeeping, not a change to draw: nothing is notified.
    with_state(cx.app(), [](LorvApp& m, Context<LorvApp>&) { m.tabs[m.active].last_active = ++m.activation_clock; });
}

}  // namespace lorv_app::window::view
