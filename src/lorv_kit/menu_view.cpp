// Drawing an open menu: one panel per level, each above the window, the
// first where the menu was opened and each submenu beside its item.

#include "lorv_kit/actions.hpp"
#include "lorv_kit/key_badge.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/popover.hpp"
#include "lorv_kit/theme.hpp"

#include <algorithm>

namespace lorv::kit {

namespace {

using State = ui::Entity<MenuState>;
// The room a menu leaves between itself and the window's top and bottom.
constexpr float kWindowMargin = 4;

// Runs `f` on the state, then notifies and asks for a redraw, even if `f` changed nothing. Input
// handlers go through here; paint callbacks update the state directly, so that drawing a frame
// doesn't ask for another.
void change(const State& state, ui::Window& w, ui::App& a, const std::function<void(MenuState&)>& f) {
    state.update(a, [&](MenuState& s, ui::Context<MenuState>& cx) {
        f(s);
        cx.notify();
    });
    w.refresh();
}

void close_menu(const State& state, ui::Window& w, ui::App& a) {
    ui::FocusHandle back;
    change(state, w, a, [&](MenuState& s) {
        // Picked up inside the update but focused after it. An empty handle, when nothing had the
        // focus at opening, leaves the focus alone.
        back = s.return_focus;
        s.close();
    });
    if (back) w.focus(back);
}

// Columns every row of a level keeps, so that labels line up.
struct Columns {
    bool check = false;
    bool icon = false;
};

// The level whose lit row the keys act on: the innermost one with a lit row.
std::size_t keys_level(const MenuState& s) {
    // Tests d before decrementing it, so the unsigned index runs from size - 1 down to 0 without
    // wrapping, and an empty list skips the loop.
    for (std::size_t d = s.levels.size(); d-- > 0;)
        if (s.levels[d].highlighted) return d;
    return 0;
}

// Builds the element for one entry. Separators and headings return early, without an id or
// handlers; a disabled item gets its look and records its bounds, but returns before hover and
// click are attached.
ui::AnyElement row(const State& state, std::size_t depth, std::size_t i, const MenuState& s, Columns cols, ui::Window& window,
                   ui::App& app) {
    const MenuState::Level& level = s.levels[depth];
    const Theme& t = Theme::of(app);
    const MenuEntry& e = level.entries[i];
    // The negative side margin cancels the panel's 4 px padding, so the line runs the panel's full
    // width.
    if (e.kind == MenuEntry::Kind::Separator)
        return ui::div().flex_none().h(ui::px(1)).m_y(ui::px(4)).m_x(ui::px(-4)).bg(t.color(Slot::Border));
    if (e.kind == MenuEntry::Kind::Heading) {
        auto heading = ui::div().flex_none().p_x(ui::px(8)).pt(ui::px(6)).pb(ui::px(3)).text_xs().font_weight(600).text_color(
            t.color(Slot::MutedForeground));
        // A label of its own: the menu is not called by its first heading.
        if (window.accessibility_active()) heading.accessible(ui::Accessible(ui::AccessRole::Label, e.heading));
        return heading.child(ui::text(e.heading));
    }
    const MenuItem& item = e.item;
    const bool lit = level.highlighted == i;
    ui::Hsla fg = item.danger ? t.color(Slot::DangerBackground) : t.color(Slot::PopoverForeground);
    // The id joins depth and index, as in 100003 for row 3 of the first submenu; ids stay distinct
    // while a level has fewer than 100000 entries.
    auto r = ui::div()
                 .id(ui::ElementId("menu-item", depth * 100000 + i))
                 .flex()
                 .flex_none()
                 .items_center()
                 .gap(ui::px(8))
                 .h(ui::px(28))
                 .p_x(ui::px(8))
                 .rounded(ui::px(std::max(t.radius - 2, 2.f)))
                 .text_color(fg)
                 .whitespace_nowrap();
    if (lit) r.bg(item.danger ? t.color(Slot::DangerBackground).opacity(0.15f) : t.color(Slot::AccentBackground));
    if (cols.check) {
        // The box is added even when unchecked, so this label starts where those of checked items
        // do.
        auto mark = ui::div().flex_none().size(ui::px(14));
        if (item.checked) mark.child(Icon(IconName::Check).size(14));
        r.child(std::move(mark));
    }
    if (cols.icon) {
        auto glyph = ui::div().flex_none().size(ui::px(14));
        if (!item.icon.empty()) glyph.child(Icon(item.icon).size(14));
        r.child(std::move(glyph));
    }
    // The zero minimum width lets the label shrink below its text's width, which truncation needs
    // to take effect.
    r.child(ui::div().flex_grow().min_w(ui::px(0)).truncate().child(ui::text(item.label)));
    std::optional<std::string> keys;
    if (item.action) {
        const ui::FocusHandle& ctx = level.menu.context();
        keys = window.keystroke_text_for(item.action->name(), ctx ? &ctx : nullptr);
    }
    // The item's own text is only a fallback: a key bound to its action in the menu's context is
    // shown instead.
    if (!keys && !item.keys.empty()) keys = item.keys;
    if (keys) r.child(ui::div().ml(ui::px(16)).child(KeyBadge::from_text(*keys).plain()));
    // The parent's row stays lit while its submenu is open, so both rows report Selected, but only
    // the one at keys_level reports Current.
    if (window.accessibility_active())
        r.accessible(ui::Accessible(ui::AccessRole::MenuItem, item.label)
                         .describe(keys.value_or(std::string()))
                         .state(ui::access_state::Selected, lit)
                         .state(ui::access_state::Current, lit && depth == keys_level(s))
                         .state(ui::access_state::Checked, item.checked)
                         .state(ui::access_state::Expandable, static_cast<bool>(item.submenu))
                         .state(ui::access_state::Expanded, lit && item.submenu && depth + 1 < s.levels.size())
                         .state(ui::access_state::Disabled, item.disabled));
    if (item.submenu) r.child(Icon(IconName::ChevronRight).size(12).color(t.color(Slot::MutedForeground)));
    r.on_paint_bounds([state, depth, i](ui::Bounds b, ui::Window&, ui::App& a) {
        state.update(a, [&](MenuState& s, ui::Context<MenuState>&) {
            // The levels may have changed since this row was built, so both indices are checked
            // again.
            if (depth < s.levels.size() && i < s.levels[depth].rows.size()) s.levels[depth].rows[i] = b;
        });
    });
    if (item.disabled) return r.opacity(0.45f);
    const bool has_sub = static_cast<bool>(item.submenu);
    r.cursor_pointer();
    r.on_hover([state, depth, i, has_sub](bool hovered, ui::Window& w, ui::App& a) {
        if (!hovered) return;
        bool open_sub = false;
        change(state, w, a, [&](MenuState& s) {
            if (depth >= s.levels.size()) return;
            // Coming back from the submenu to its parent row keeps it open; going on would drop
            // that level and build it anew, losing its highlight.
            if (s.levels[depth].highlighted == i && s.levels.size() > depth + 1) return;
            // Closes everything deeper than this row: with three levels open, hovering another row
            // of the first leaves one, and then two if that row has a submenu.
            s.levels.resize(depth + 1);
            s.levels[depth].highlighted = i;
            open_sub = has_sub;
        });
        // Comes after the resize and the highlight, because open_submenu works on the last level
        // and its highlighted entry.
        if (open_sub) change(state, w, a, [&](MenuState& s) { s.open_submenu(w, a); });
    });
    r.on_click([state, depth, i](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
        change(state, w, a, [&](MenuState& s) {
            if (depth >= s.levels.size()) return;
            // Makes the clicked row's level the innermost, which is where menu_confirm looks for
            // the item to choose.
            s.levels.resize(depth + 1);
            s.levels[depth].highlighted = i;
        });
        menu_confirm(state, w, a);
    });
    return r;
}

ui::Div level_panel(const State& state, std::size_t depth, const MenuState& s, ui::Window& window, ui::App& app) {
    const MenuState::Level& level = s.levels[depth];
    Columns cols;
    // Goes over the entries before any row is built, since one checked item or icon anywhere
    // shifts the labels of all rows.
    for (const auto& e : level.entries) {
        if (e.kind != MenuEntry::Kind::Item) continue;
        cols.check = cols.check || e.item.checked;
        cols.icon = cols.icon || !e.item.icon.empty();
    }
    // The maximum width never falls below the minimum: 160 gives 420, 500 gives 500. For the
    // height, a limit of 420 in a window 300 high gives 300 - 8 = 292, and the outer max keeps a
    // tiny window from giving a negative one.
    auto p = panel(app)
                 .id(ui::ElementId("menu-level", depth))
                 .occlude()
                 .p(ui::px(4))
                 .min_w(ui::px(level.menu.min_width()))
                 .max_w(ui::px(std::max(level.menu.min_width(), 420.f)))
                 // Never taller than the window: a long menu in a small
                 // window scrolls inside it rather than run past its edge.
                 .max_h(ui::px(std::max(std::min(level.menu.max_height(), window.viewport_size().height - 2 * kWindowMargin), 0.f)))
                 .overflow_y_scroll()
                 .track_scroll(level.scroll);
    if (window.accessibility_active()) p.accessible(ui::Accessible(ui::AccessRole::Menu));
    if (level.entries.empty())
        p.child(ui::div().p_x(ui::px(8)).h(ui::px(28)).flex().items_center().text_color(Theme::of(app).color(Slot::MutedForeground)).child(ui::text("No items")));
    for (std::size_t i = 0; i < level.entries.size(); ++i) p.child(row(state, depth, i, s, cols, window, app));
    // These bounds decide whether a press falls outside the menu, and place a submenu when its
    // parent row has none recorded.
    p.on_paint_bounds([state, depth](ui::Bounds b, ui::Window&, ui::App& a) {
        state.update(a, [&](MenuState& st, ui::Context<MenuState>&) {
            if (depth < st.levels.size()) st.levels[depth].bounds = b;
        });
    });
    return p;
}

}  // namespace

ui::AnyElement menu_overlay(const State& state, ui::Window& window, ui::App& app) {
    // Rows record their bounds while they paint.
    state.update(app, [](MenuState& s, ui::Context<MenuState>&) {
        // Must come before the panels are built, as a row stores its bounds only in a slot that
        // exists. Slots already there keep the last frame's values, which place the submenus
        // below.
        for (auto& l : s.levels) l.rows.resize(l.entries.size());
    });
    const MenuState* s = state.read(app);
    if (!s || !s->open || s->levels.empty()) return {};
    auto layer = ui::div().position_absolute();
    for (std::size_t d = 0; d < s->levels.size(); ++d) {
        auto p = level_panel(state, d, *s, window, app);
        ui::Point at = s->position;
        ui::Corner corner = s->anchor;
        std::optional<float> flip_x;
        if (d > 0) {
            // Beside its row, on the right; on the left where the window ends.
            const auto& parent = s->levels[d - 1];
            ui::Bounds item = parent.highlighted && *parent.highlighted < parent.rows.size() ? parent.rows[*parent.highlighted] : parent.bounds;
            // For a row from x = 104 to 300 with its top at 80, the submenu goes to (306, 75), or
            // ends at x = 98 when flipped. The shift upwards makes up for the panel's own top
            // padding.
            at = {item.right() + 6, item.top() - 5};
            flip_x = item.left() - 6;
            corner = ui::Corner::TopLeft;
        }
        // The first panel alone holds the focus and the key handlers; submenus need none, since
        // the state's methods find the innermost level themselves.
        if (d == 0) {
            p.key_context("Menu").track_focus(s->focus);
            // The action is passed only for its type. The handlers capture `state` by value
            // because they run after this function has returned.
            auto on = [&](auto action, std::function<void(ui::Window&, ui::App&)> fn) {
                using A = decltype(action);
                p.on_action<A>([fn](const A&, ui::Window& w, ui::App& a) { fn(w, a); });
            };
            on(actions::SelectNext{}, [state](ui::Window& w, ui::App& a) { change(state, w, a, [](MenuState& m) { m.step(1); }); });
            on(actions::SelectPrevious{}, [state](ui::Window& w, ui::App& a) { change(state, w, a, [](MenuState& m) { m.step(-1); }); });
            on(actions::SelectFirst{}, [state](ui::Window& w, ui::App& a) { change(state, w, a, [](MenuState& m) { m.highlight_edge(false); }); });
            on(actions::SelectLast{}, [state](ui::Window& w, ui::App& a) { change(state, w, a, [](MenuState& m) { m.highlight_edge(true); }); });
            on(actions::SelectChild{}, [state](ui::Window& w, ui::App& a) { change(state, w, a, [&](MenuState& m) { m.open_submenu(w, a); }); });
            on(actions::SelectParent{}, [state](ui::Window& w, ui::App& a) { change(state, w, a, [](MenuState& m) { m.close_submenu(); }); });
            on(actions::Confirm{}, [state](ui::Window& w, ui::App& a) { menu_confirm(state, w, a); });
            on(actions::Cancel{}, [state](ui::Window& w, ui::App& a) {
                bool closed_sub = false;
                change(state, w, a, [&](MenuState& m) { closed_sub = m.close_submenu(); });
                // Cancel backs out one level at a time: with two submenus open, the third press
                // closes the menu.
                if (!closed_sub) close_menu(state, w, a);
            });
            // A press anywhere outside the menu's panels (and its trigger)
            // closes it.
            p.on_paint_bounds([state](ui::Bounds, ui::Window& w, ui::App&) {
                w.on_mouse_event<ui::MouseDownEvent>([state](const ui::MouseDownEvent& e, ui::DispatchPhase ph, ui::Window& win, ui::App& a) {
                    // Handles one phase only, so a press is judged once. The event isn't stopped
                    // here, so it still reaches what was pressed.
                    if (ph != ui::DispatchPhase::Capture) return;
                    const MenuState* m = state.read(a);
                    if (!m || !m->open) return;
                    // Left to the trigger's own click handler, which closes an open menu.
                    if (m->trigger.contains(e.position)) return;
                    // Every level is tested, because a submenu's panel lies beside its parent's,
                    // not within it.
                    for (const auto& l : m->levels)
                        if (l.bounds.contains(e.position)) return;
                    close_menu(state, win, a);
                });
            });
        }
        auto placed = ui::anchored().position(at).anchor(corner);
        if (flip_x) placed.flip_x_at(*flip_x);
        // Deeper levels get a higher priority (20, 21, 22), so a submenu is drawn over its parent
        // where they overlap.
        layer.child(ui::deferred(std::move(placed).child(std::move(p))).priority(20 + static_cast<int>(d)));
    }
    return layer;
}

}  // namespace lorv::kit
