/*
 * Builds pop-up menus from entries, moves their highlight, and opens them by pointer or by key. A
 * builder fills a PopupMenu, whose trimmed entries become the first level of a MenuState; each
 * submenu pushes another level, and keyboard moves and confirmation act on the last one. A pointer
 * event opens the menu at once, while a request by key only sets open_requested, which the
 * wrapping element takes up when it next paints and knows its bounds. Both paths end in open_menu,
 * which also remembers the focus to give back.
 */
#include "lorv_kit/menu.hpp"

#include <algorithm>

namespace lorv::kit {

PopupMenu&& PopupMenu::separator() {
    // Drops a leading or repeated separator: separator, item, separator, separator, heading keeps
    // item, separator, heading. A trailing one can't be judged yet, as more entries may follow, so
    // entries() trims it.
    if (!entries_.empty() && entries_.back().kind != MenuEntry::Kind::Separator)
        entries_.push_back({MenuEntry::Kind::Separator, {}, {}});
    return std::move(*this);
}

PopupMenu&& PopupMenu::heading(std::string label) {
    entries_.push_back({MenuEntry::Kind::Heading, std::move(label), {}});
    return std::move(*this);
}

PopupMenu&& PopupMenu::item(MenuItem item) {
    entries_.push_back({MenuEntry::Kind::Item, {}, std::move(item)});
    return std::move(*this);
}

PopupMenu&& PopupMenu::action(std::string label, std::string_view action_name) {
    auto a = ui::ActionRegistry::global().build(action_name);
    // An unknown name costs the menu one item, not the whole chain of calls. The label is moved
    // only after this branch, which still logs it.
    if (!a) {
        ui::log_warn("menu item \"{}\" names the unknown action {}; left out", label, action_name);
        return std::move(*this);
    }
    return item(MenuItem(std::move(label)).with_action(std::move(a)));
}

std::vector<MenuEntry> PopupMenu::entries() const {
    // Trims a copy, so a separator at the end of entries_ still divides the groups if more entries
    // are appended later.
    std::vector<MenuEntry> out = entries_;
    while (!out.empty() && out.back().kind == MenuEntry::Kind::Separator) out.pop_back();
    return out;
}

void MenuState::open_with(PopupMenu menu, ui::Point at, ui::Corner corner) {
    levels.clear();
    Level l;
    // Taken before the menu is moved away on the next line. Highlight and row indices refer to
    // this trimmed list, not to the menu's own.
    l.entries = menu.entries();
    l.menu = std::move(menu);
    levels.push_back(std::move(l));
    open = true;
    position = at;
    anchor = corner;
}

bool MenuState::step(int direction) {
    if (levels.empty()) return false;
    Level& l = levels.back();
    const std::size_t n = l.entries.size();
    if (n == 0) return false;
    // With nothing highlighted, the start is one step before the wanted edge: for n = 3, moving
    // down starts at 2 and tries (2 + 3 + 1) % 3 = 0 first, moving up starts at 0 and tries (0 + 3
    // + 2) % 3 = 2.
    std::size_t i = l.highlighted.value_or(direction > 0 ? n - 1 : 0);
    // n passes try each entry once, the starting one last, so the search ends even when no entry
    // is selectable; the highlight then stays as it was.
    for (std::size_t k = 0; k < n; ++k) {
        i = (i + n + static_cast<std::size_t>(direction > 0 ? 1 : n - 1)) % n;
        if (l.entries[i].selectable()) {
            l.highlighted = i;
            // The panel adds one child per entry, separators included, so the entry's index is
            // also the child's.
            l.scroll.scroll_to_item(i);
            return true;
        }
    }
    return false;
}

void MenuState::highlight_edge(bool last) {
    if (levels.empty()) return;
    Level& l = levels.back();
    // Clearing the highlight makes step() begin from the edge; if no entry is selectable, none is
    // left highlighted.
    l.highlighted.reset();
    step(last ? -1 : 1);
}

bool MenuState::open_submenu(ui::Window& window, ui::App& app) {
    if (levels.empty()) return false;
    Level& l = levels.back();
    if (!l.highlighted || !l.entries[*l.highlighted].selectable()) return false;
    const MenuItem& item = l.entries[*l.highlighted].item;
    if (!item.submenu) return false;
    PopupMenu sub;
    // Set before the builder runs, so a submenu inherits its parent's target unless its builder
    // names another.
    sub.action_context(l.menu.context());
    sub = item.submenu(std::move(sub), window, app);
    Level next;
    next.entries = sub.entries();
    next.menu = std::move(sub);
    // The push may move the levels in memory, so `l` and `item` must not be used after it.
    levels.push_back(std::move(next));
    highlight_edge(false);
    return true;
}

bool MenuState::close_submenu() {
    // The first level is never popped here; false tells the caller that the menu itself is what
    // remains to close.
    if (levels.size() <= 1) return false;
    levels.pop_back();
    return true;
}

bool menu_confirm(const ui::Entity<MenuState>& state, ui::Window& window, ui::App& app) {
    std::optional<MenuItem> chosen;
    ui::FocusHandle context, return_focus;
    bool opened_sub = false;
    state.update(app, [&](MenuState& s, ui::Context<MenuState>& cx) {
        if (s.levels.empty()) return;
        auto& l = s.levels.back();
        if (!l.highlighted || !l.entries[*l.highlighted].selectable()) return;
        const MenuItem& item = l.entries[*l.highlighted].item;
        if (item.submenu) {
            opened_sub = s.open_submenu(window, app);
            cx.notify();
            return;
        }
        // Copied, because close() clears the levels and destroys the entry that `item` refers to.
        chosen = item;
        context = l.menu.context();
        return_focus = s.return_focus;
        s.close();
        cx.notify();
    });
    window.refresh();
    if (opened_sub) return true;
    if (!chosen) return false;
    // Focus goes back before the handler runs, so a handler that moves the focus elsewhere has the
    // last word.
    if (return_focus) window.focus(return_focus);
    if (chosen->handler)
        chosen->handler(window, app);
    else if (chosen->action)
        window.dispatch_action(*chosen->action, context ? &context : nullptr);
    return true;
}

namespace {

// Opens the menu built by `builder` and gives it the keyboard; opened by
// a key, its first item is lit so that Enter chooses it.
void open_menu(const ui::Entity<MenuState>& state, const MenuBuilder& builder, ui::Point at, ui::Corner corner,
               ui::Window& window, ui::App& app, bool by_key = false) {
    PopupMenu menu = builder ? builder(PopupMenu{}, window, app) : PopupMenu{};
    // Read before the menu takes the focus, or the place to return to would be lost.
    ui::FocusHandle focus, before = window.focused_handle();
    state.update(app, [&](MenuState& s, ui::Context<MenuState>& cx) {
        // Actions go where the keyboard was, unless the menu names a target.
        if (!menu.context() && before && before != s.focus) menu.action_context(before);
        s.open_with(std::move(menu), at, corner);
        s.open_requested = false;
        if (by_key) s.highlight_edge(false);
        // When the menu is reopened while it holds the focus, the earlier return_focus is kept
        // rather than replaced by the menu's own handle.
        if (before != s.focus) s.return_focus = before;
        focus = s.focus;
        cx.notify();
    });
    window.focus(focus);
    window.refresh();
}

// Takes a pending request to open; true when there was one.
bool take_request(const ui::Entity<MenuState>& state, ui::App& app) {
    const MenuState* s = state.read(app);
    if (!s || !s->open_requested) return false;
    // Cleared as soon as it is taken, so a further paint before the deferred opening doesn't queue
    // a second one.
    state.update(app, [](MenuState& st, ui::Context<MenuState>&) { st.open_requested = false; });
    return true;
}

// Opens it after the frame being drawn, where it was asked for.
void open_after_frame(const ui::Entity<MenuState>& state, const MenuBuilder& builder, ui::Point at, ui::Corner corner,
                      ui::Window& window, ui::App& app) {
    // Holds the window's id rather than a reference, since the window may be gone when this runs.
    app.defer([state, builder, at, corner, id = window.id()](ui::App& a) {
        if (ui::Window* w = a.window(id)) open_menu(state, builder, at, corner, *w, a, true);
    });
}

// Below the trigger, its left or right edge aligned.
ui::Point below_trigger(const MenuState& s, ui::Corner anchor) {
    // Any corner but TopRight uses the left edge. A trigger from x = 100 to 180 with its bottom at
    // 40 gives (180, 44) for TopRight, else (100, 44).
    const bool right = anchor == ui::Corner::TopRight;
    return {right ? s.trigger.right() : s.trigger.left(), s.trigger.bottom() + 4};
}

}  // namespace

void request_menu_open(const ui::Entity<MenuState>& state, ui::Window& window, ui::App& app) {
    state.update(app, [](MenuState& s, ui::Context<MenuState>& cx) {
        // An open menu is left alone, keeping its highlight and submenus.
        if (s.open) return;
        s.open_requested = true;
        cx.notify();
    });
    window.refresh();
}

bool menu_up(const ui::Entity<MenuState>& state, ui::App& app) {
    const MenuState* s = state.read(app);
    return s && (s->open || s->open_requested);
}

ui::AnyElement ContextMenu::render(ui::Window& window, ui::App& app) {
    // Without a caller's cell, the state is kept under the element's id, so it outlasts this
    // element, which is built anew for a render.
    auto state = state_ ? *state_ : window.use_keyed_state<MenuState>(id_, app, [](ui::App&) { return MenuState{}; });
    auto wrapper = ui::div().id(id_).flex().flex_col().child(std::move(child_));
    if (full_) wrapper.size_full();
    if (area_style_) area_style_(wrapper);
    // Opened by a key: at the area's left edge, below a row (leaving its
    // lines readable), or below the top of a larger area.
    wrapper.on_paint_bounds([state, builder = builder_](ui::Bounds b, ui::Window& w, ui::App& a) {
        if (!take_request(state, a)) return;
        // A row 24 high opens its menu 26 below its top; an area 600 high opens it at 48.
        open_after_frame(state, builder, {b.left() + 8, b.top() + std::min(b.size.height + 2, 48.f)}, ui::Corner::TopLeft, w, a);
    });
    wrapper.on_mouse_down(ui::MouseButton::Right, [state, builder = builder_](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
        // The innermost context menu under the pointer wins.
        a.stop_propagation();
        open_menu(state, builder, e.position, ui::Corner::TopLeft, w, a);
    });
    if (auto overlay = menu_overlay(state, window, app)) wrapper.child(std::move(overlay));
    return wrapper;
}

ui::AnyElement DropdownMenu::render(ui::Window& window, ui::App& app) {
    auto state = state_ ? *state_ : window.use_keyed_state<MenuState>(id_, app, [](ui::App&) { return MenuState{}; });
    auto wrapper = ui::div().id(id_).flex().flex_none().child(std::move(trigger_));
    wrapper.on_paint_bounds([state, builder = builder_, anchor = anchor_](ui::Bounds b, ui::Window& w, ui::App& a) {
        // Stored before the request is looked at, since below_trigger reads these bounds. It
        // doesn't notify, as it happens at every paint.
        state.update(a, [&](MenuState& s, ui::Context<MenuState>&) { s.trigger = b; });
        if (!take_request(state, a)) return;
        if (const MenuState* s = state.read(a)) open_after_frame(state, builder, below_trigger(*s, anchor), anchor, w, a);
    });
    wrapper.on_click([state, builder = builder_, anchor = anchor_](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
        const MenuState* s = state.read(a);
        if (!s) return;
        // A second click closes the menu. This relies on the outside-press listener in
        // menu_overlay ignoring the trigger; otherwise the press would close the menu and this
        // click would open it again.
        if (s->open) {
            state.update(a, [](MenuState& st, ui::Context<MenuState>& cx) {
                st.close();
                cx.notify();
            });
            w.refresh();
            return;
        }
        open_menu(state, builder, below_trigger(*s, anchor), anchor, w, a);
    });
    if (auto overlay = menu_overlay(state, window, app)) wrapper.child(std::move(overlay));
    return wrapper;
}

}  // namespace lorv::kit
