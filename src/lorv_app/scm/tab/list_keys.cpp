/*
 * Lets the keyboard walk the flat list of group headers and file rows and act on them. In each
 * frame drawn_item_keys gives the drawn items their focus handles and picks the tab stop, and
 * take_list_keys puts the key handler on the column. A key press lists the items again, finds the
 * one with the focus, then moves, folds, or opens a diff or menu. Both halves meet in
 * ScmPanelState, where items are known by string keys, so the focus survives a change of position.
 */
#include "lorv_app/scm/tab/list_keys.hpp"

#include "lorv_app/scm/tab/groups.hpp"

namespace lorv_app::scm::tab {

using namespace lorv::ui;

namespace {

struct ListCapture {
    WeakRoot root;
    RepoKey repo;
    // Shared ownership keeps the drawn status alive until a key arrives, even if the panel has a
    // newer one by then.
    std::shared_ptr<const WorkingTreeStatus> status;
};

// An item without a key never matches, because an empty optional is not equal to a string.
std::optional<std::size_t> index_of(const std::vector<GroupItem>& items, const gst::WorkingTreeStatus& status,
                                    const std::string& key) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (item_key(items[i], status) == key) return i;
    return std::nullopt;
}

// The item the keys act on: the one holding the focus, else (the focus on
// the list itself) the current one.
std::optional<std::size_t> keyed_item(const ScmPanelState& s, const std::vector<GroupItem>& items,
                                      const gst::WorkingTreeStatus& status, Window& window) {
    // Focus on a button inside a row counts as that row. If the focused item has left the list,
    // the answer is none; the current item is not tried instead.
    for (const auto& [key, focus] : s.item_focus)
        if (focus.contains_focused(window)) return index_of(items, status, key);
    if (s.current_item && s.list_focus.is_focused(window)) return index_of(items, status, *s.current_item);
    return std::nullopt;
}

// Focuses the item and scrolls the list so that it is whole in view (it
// may be outside the items drawn, which the next frame then draws).
void move_to(ScmPanelState& s, const std::vector<GroupItem>& items, std::size_t to, const gst::WorkingTreeStatus& status,
             Window& window) {
    auto key = item_key(items[to], status);
    // An item without a key cannot take the focus, so nothing changes at all.
    if (!key) return;
    s.current_item = *key;
    // A target that is not drawn yet has no handle, so one is made here. Because it is also the
    // current item, drawn_item_keys keeps that handle and gives it to the row once it is drawn.
    auto [it, fresh] = s.item_focus.try_emplace(*key, FocusHandle());
    if (fresh) it->second = FocusHandle::make();
    window.focus(it->second);
    const float top = kListTop + item_top(items, to), bottom = top + item_height(items[to]);
    const float height = s.body_scroll.bounds().size.height;
    const Point offset = s.body_scroll.offset();
    // Scrolls by the least that shows the item whole. With a height of 200 scrolled to 100, an
    // item from 290 to 316 ends below 300, so y becomes 116. An item already in view leaves y as
    // it is.
    float y = -offset.y;
    if (top < y)
        y = top;
    else if (height > 0 && bottom > y + height)
        y = bottom - height;
    s.body_scroll.set_offset({offset.x, -y});
    window.scroll_focus_into_view();
    window.refresh();
}

void fold(const ListCapture& c, const GroupItem& header, App& app) {
    c.root.update(app, [&](RootView& r, RootCx& cx) {
        ScmPanelState& s = panel_state(app, r.window_id());
        toggle_group(header.group, header.count, s.group_overrides, s.collapsed_groups);
        cx.notify();
    });
}

// Whether the list took the key.
bool list_key(const ListCapture& c, const Keystroke& key, Window& window, App& app) {
    ScmPanelState& s = panel_state(app, window.id());
    // Listed afresh, as a fold may have changed the items since the handler was attached.
    const auto items = group_items(*c.status, s.group_overrides, s.collapsed_groups);
    const std::optional<std::size_t> at = keyed_item(s, items, *c.status, window);
    const auto& m = key.modifiers;
    const bool menu_key = (key.key == "menu" && !m.any()) || (key.key == "f10" && m.shift && !m.control && !m.alt && !m.platform);
    if (menu_key) {
        // Returning false leaves the key to whoever else listens for it.
        if (!at || items[*at].kind != GroupItem::Kind::Row || !s.item_menu) return false;
        lorv::kit::request_menu_open(*s.item_menu, window, app);
        window.refresh();
        return true;
    }
    // Keys with a modifier are left alone, so shortcuts such as Ctrl with an arrow still reach
    // their own handlers.
    if (m.any()) return false;
    // The key counts as taken even when there is nowhere to go, so Down on the last item does not
    // act on something outside the list.
    const auto step = [&](ItemStep how) {
        if (auto to = step_item(items, at, how)) move_to(s, items, *to, *c.status, window);
        return true;
    };
    if (key.key == "down") return step(ItemStep::Next);
    if (key.key == "up") return at ? step(ItemStep::Previous) : false;
    if (key.key == "home") return step(ItemStep::First);
    if (key.key == "end") return step(ItemStep::Last);
    if (!at) return false;
    const GroupItem& item = items[*at];
    const bool header = item.kind == GroupItem::Kind::Header;
    if (key.key == "enter" || key.key == "space") {
        if (header)
            fold(c, item, app);
        else
            open_diff(c.root, app, c.repo, source_of(item.group), c.status->entries[item.entry].path.text);
        return true;
    }
    if (key.key == "left") {
        // A header already folded still takes the key, though nothing happens.
        if (header && !item.collapsed) fold(c, item, app);
        if (!header)
            if (auto h = header_of(items, *at)) move_to(s, items, *h, *c.status, window);
        return true;
    }
    if (key.key == "right") {
        if (header && item.collapsed) fold(c, item, app);
        return true;
    }
    return false;
}

}  // namespace

std::vector<ItemKeys> drawn_item_keys(ScmPanelState& s, const std::vector<GroupItem>& items, const ItemWindow& win,
                                      const gst::WorkingTreeStatus& status, Window& window, App& app) {
    // Built anew each frame and swapped in below, so handles of items that have gone do not pile
    // up.
    std::map<std::string, FocusHandle> kept;
    std::vector<ItemKeys> out(win.end - win.first);
    std::vector<std::optional<std::string>> keys(out.size());
    bool current_drawn = false;
    for (std::size_t i = win.first; i < win.end; ++i) {
        auto& key = keys[i - win.first];
        key = item_key(items[i], status);
        if (!key) continue;
        auto old = s.item_focus.find(*key);
        // The old handle must be reused, since a new one would lose the focus the item holds. The
        // reference stays valid because inserting into a std::map does not move its elements.
        const FocusHandle& focus = kept.emplace(*key, old != s.item_focus.end() ? old->second : FocusHandle::make()).first->second;
        out[i - win.first].focus = focus;
        // However the keys came to an item (Tab, Shift+Tab, the arrows),
        // it is the one they come back to.
        if (focus.contains_focused(window)) s.current_item = *key;
    }
    // Worked out after the loop, which may itself have changed the current item.
    for (const auto& key : keys) current_drawn = current_drawn || (key && key == s.current_item);
    // The current item scrolled out of the drawn ones keeps its focus, so
    // that the keys find it again when it comes back.
    if (s.current_item && !current_drawn)
        if (auto old = s.item_focus.find(*s.current_item); old != s.item_focus.end()) kept.insert(*old);
    s.item_focus = std::move(kept);
    if (!s.item_menu) s.item_menu = app.new_entity<lorv::kit::MenuState>([](Context<lorv::kit::MenuState>&) { return lorv::kit::MenuState{}; });
    bool stop_given = false;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (!keys[k]) continue;
        ItemKeys& ik = out[k];
        // At most one item is the stop: the current one if it is drawn, else the first drawn item
        // with a key.
        ik.stop = current_drawn ? keys[k] == s.current_item : !stop_given;
        stop_given = stop_given || ik.stop;
        ik.focused = ik.focus.is_focused(window);
        ik.inside = ik.focus.contains_focused(window);
        // The rows share one menu state, so it goes to the current row alone; otherwise one
        // request could open the menu of several rows.
        if (keys[k] == s.current_item && items[win.first + k].kind == GroupItem::Kind::Row) ik.menu = s.item_menu;
    }
    return out;
}

void take_list_keys(Div& list, ScmPanelState& s, const Shown& shown) {
    list.track_focus(s.list_focus).focus_on_press(false);
    list.on_key_down([c = ListCapture{shown.root, shown.repo, shown.status}](const KeyDownEvent& e, Window& w, App& a) {
        // Only a key the list took is stopped; the others, Escape among them, travel on to the
        // panel.
        if (list_key(c, e.keystroke, w, a)) a.stop_propagation();
    });
}

void make_current(App& app, WindowId window, std::string key) { panel_state(app, window).current_item = std::move(key); }

}  // namespace lorv_app::scm::tab
