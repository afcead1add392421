#include "lorv_app/tab_strip/new_tab_menu.hpp"

#include <algorithm>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/tab_strip/look.hpp"
#include "lorv_app/tab_strip/marks.hpp"
#include "lorv_app/theme/colour.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_kit/popover.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::tab_strip {

using namespace lorv::ui;
using lorv::kit::PopoverHandle;
using lorv::kit::Slot;

namespace {

namespace msg = lorv_app::i18n::msg;
constexpr Hsla kBadge = {0.6111f, 0.0894f, 0.6490f, 1};  // #9CA3AF

std::string tr(lorv_app::i18n::L10nKey k) { return std::string(lorv_app::i18n::t(k)); }

Div small_muted(const AreaLook& look) { return div().text_size(rems(0.75f)).text_color(look.muted); }

// Closes the menu, then acts: closing gives the keyboard back to where it
// was, and a tab or pane the action opens takes it from there.
void close_then(PopoverHandle popover, Window& w, App& a, const std::function<void()>& act) {
    lorv::kit::dismiss_popover(popover, w, a);
    act();
}

// What the keyboard can pick in the menu, in the rows' order: a row's act
// and, for a saved host, its check box's toggle and its place among the
// children of the hosts' scrolling list.
struct Pick {
    std::function<void(bool alt)> act;
    std::function<void(Window&, App&)> toggle;
    std::optional<std::size_t> host_child;
};
struct Picks {
    std::vector<Pick> rows;
    std::optional<std::size_t> lit;
    // The lit row of every menu, under the pointer or the keyboard:
    // legible under either theme's text, and apart from the hosts' raised
    // list as well as from the menu's own surface.
    Hsla lit_fill;
    // Whether a screen reader listens: each row is a menu item, the lit
    // one where its keys are.
    bool access = false;
    PopoverHandle popover;
    // A row to a screen reader: a menu item whose press does what a click
    // on it does (closes the menu, then acts), and a saved host's toggle
    // checks it as its box does.
    lorv::ui::Accessible item(const Pick& pick, bool is_lit, std::optional<bool> checked) const {
        auto info = lorv::ui::Accessible(lorv::ui::AccessRole::MenuItem)
                        .state(lorv::ui::access_state::Selected | lorv::ui::access_state::Current, is_lit)
                        .state(lorv::ui::access_state::Checkable, checked.has_value())
                        .state(lorv::ui::access_state::Checked, checked.value_or(false))
                        .action("press", [popover = popover, act = pick.act](Window& w, App& a) { close_then(popover, w, a, [&] { act(false); }); });
        if (pick.toggle) info.actions.push_back({"toggle", pick.toggle});
        return info;
    }
    // Adds a row; it is drawn lit when Down and Up have moved to it.
    Div add(Div row, Pick pick, std::optional<bool> checked = std::nullopt) {
        rows.push_back(std::move(pick));
        const bool is_lit = lit == rows.size() - 1;
        if (is_lit) row.bg(lit_fill);
        if (access) row.accessible(item(rows.back(), is_lit, checked));
        return row;
    }
};

// A heading of the menu, a label of its own so that the menu is not named by it.
Div heading(Div text_box, bool access, std::string text) {
    if (access) text_box.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Label, text));
    return text_box.child(std::move(text));
}

// A row that acts on a left press and closes the menu.
Div press_row(std::string id, PopoverHandle popover, Picks& picks, std::function<void(bool alt)> act) {
    auto row = div().id(std::move(id)).w_full().h(px(26)).flex_shrink_0().p_x(rems(0.5f)).rounded(rems(0.375f)).cursor_pointer().hover([c = picks.lit_fill](Style& s) { s.background = c; }).on_mouse_down(MouseButton::Left, [popover, act](const MouseDownEvent& e, Window& w, App& a) {
        a.stop_propagation();
        close_then(popover, w, a, [&] { act(e.modifiers.alt); });
    });
    return picks.add(std::move(row), Pick{std::move(act), {}, std::nullopt});
}

// The menu's keys: Down and Up light a row, Enter picks it (Alt+Enter
// into a split), Space checks a lit host. Whatever else is typed is not
// the menu's: it closes and the key goes on to where the keyboard was.
void menu_keys(Div& list, const Entity<AreaState>& state, const FocusHandle& rows, std::shared_ptr<const Picks> picks,
               PopoverHandle popover) {
    list.on_key_down([state, rows, picks = std::move(picks), popover](const KeyDownEvent& e, Window& w, App& a) {
        const Keystroke& k = e.keystroke;
        const Modifiers& m = k.modifiers;
        const std::size_t n = picks->rows.size();
        // The lit row as the last key left it: keys held down or typed
        // quickly come before the frame that would draw it.
        const AreaState* now = state.read(a);
        const std::optional<std::size_t> held = now ? now->new_tab_lit : picks->lit;
        const std::optional<std::size_t> lit = held && *held < n ? held : std::nullopt;
        const bool bare = !m.control && !m.platform && !m.shift;
        if (bare && !m.alt && (k.key == "down" || k.key == "up")) {
            a.stop_propagation();
            if (n == 0) return;
            const bool down = k.key == "down";
            const std::size_t next = !lit ? (down ? 0 : n - 1) : (down ? (*lit + 1) % n : (*lit + n - 1) % n);
            state.update(a, [&](AreaState& s, Context<AreaState>& cx) {
                s.new_tab_lit = next;
                if (const auto child = picks->rows[next].host_child) s.new_tab_hosts_scroll.scroll_to_item(*child);
                cx.notify();
            });
            w.refresh();
            return;
        }
        if (bare && k.key == "enter") {
            a.stop_propagation();
            if (!lit) return;
            close_then(popover, w, a, [&, act = picks->rows[*lit].act] { act(m.alt); });
            return;
        }
        if (k.key == "space" && !m.any() && lit && picks->rows[*lit].toggle) {
            a.stop_propagation();
            picks->rows[*lit].toggle(w, a);
            return;
        }
        if (!k.key_char || k.key_char->empty() || m.control || m.alt || m.platform) return;
        lorv::kit::dismiss_popover(popover, w, a);
        // With nowhere to give the keyboard back to, the key goes nowhere.
        if (!rows.is_focused(w)) w.dispatch_event(KeyDownEvent{k, e.is_held});
        // Delivered once: the key's own dispatch ends here.
        a.stop_propagation();
    });
}

AnyElement menu_content(const std::shared_ptr<const AreaModel>& model, const AreaOps& ops, const Entity<AreaState>& state,
                        PopoverHandle popover, Window& window, App& app) {
    const AreaLook look = area_look(app);
    const float height = std::min(0.8f * window.viewport_size().height, 560.f);
    const float list_limit = std::max(height - 160, 120.f);
    const AreaState* st = state.read(app);
    const std::set<Uuid> checked = st ? st->checked_hosts : std::set<Uuid>{};
    auto picks = std::make_shared<Picks>();
    picks->lit = st ? st->new_tab_lit : std::nullopt;
    picks->lit_fill = lorv::kit::Theme::of(app).color(Slot::AccentBackground);
    picks->access = window.accessibility_active();
    picks->popover = popover;
    auto list = div().id("new-tab-menu-list").flex_col().w(px(300)).max_w(px(360)).max_h(px(height)).text_sm();
    if (picks->access) list.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Menu, tr(msg::NewTabButton)).describe(lorv_app::i18n::t_fmt(msg::HoldToSplit, {{"key", "Alt"}})));
    if (st) {
        list.track_focus(st->new_tab_focus);
        menu_keys(list, state, st->new_tab_focus, picks, popover);
    }
    list.child(heading(small_muted(look).p_x(rems(0.5f)).pt(rems(0.25f)), picks->access, tr(msg::LocalHeading)));
    if (model->shells.empty()) {
        list.child(press_row(tr(msg::NewTabButton), popover, *picks, [ops](bool alt) { if (ops.new_tab) ops.new_tab(std::nullopt, alt); })
                       .child(div().truncate().child(tr(msg::NewTabButton))));
    }
    for (const auto& shell : model->shells) {
        auto row = press_row(shell.label, popover, *picks, [ops, spec = shell.spec](bool alt) { if (ops.new_tab) ops.new_tab(spec, alt); })
                       .flex()
                       .items_center();
        row.child(div().flex_1().min_w(px(0)).truncate().child(shell.label));
        if (model->shells.size() > 1 && shell.label == model->default_shell)
            row.child(div().flex_shrink_0().text_size(rems(0.75f)).text_color(kBadge).child(tr(msg::DefaultBadge)));
        list.child(std::move(row));
    }
    // The separator every menu draws: a line of the theme's border colour.
    list.child(div().flex_none().h(px(1)).m_y(px(4)).bg(lorv::kit::Theme::of(app).color(lorv::kit::Slot::Border)));
    const std::vector<HostGroup> host_groups = model->hosts_when_shown ? model->hosts_when_shown() : model->hosts;
    std::size_t count = 0;
    for (const auto& g : host_groups) count += g.rows.size();
    auto header = div().flex().items_center().w_full().p_x(rems(0.5f)).pt(rems(0.25f));
    header.child(heading(small_muted(look).flex_1(), picks->access, tr(msg::SshHeading)));
    if (count > 0) header.child(small_muted(look).child(std::to_string(count)));
    list.child(std::move(header));
    if (host_groups.empty()) {
        list.child(press_row(tr(msg::AddSshHost), popover, *picks, [ops](bool) { if (ops.add_ssh_host) ops.add_ssh_host(); })
                       .child(div().truncate().child(tr(msg::AddSshHost))));
        return AnyElement(std::move(list));
    }
    auto hosts = div().id("new-tab-host-list").flex_col().w_full().max_h(px(list_limit)).overflow_y_scroll().rounded(rems(0.375f)).bg(look.secondary_surface).p_y(rems(0.125f));
    if (st) hosts.track_scroll(st->new_tab_hosts_scroll);
    // The list scrolls rather than squeeze its rows into a short window.
    std::size_t children = 0;
    for (const auto& g : host_groups) {
        if (!g.name.empty()) {
            hosts.child(heading(small_muted(look).flex_shrink_0().p_x(rems(0.5f)).pt(rems(0.25f)).pb(rems(0.125f)), picks->access, g.name));
            ++children;
        }
        for (const auto& r : g.rows) {
            const std::string uuid = r.id.to_string();
            const bool on = checked.contains(r.id);
            auto box = div().size(px(14)).border(1).border_color(look.border).rounded(px(3)).flex().items_center().justify_center();
            // Filled either way, so that an empty box shows on a lit row too.
            if (on)
                box.bg(look.accent).child(svg().path(lorv::kit::icon_path(lorv::kit::IconName::Check)).size(px(10)).text_color(look.accent_foreground));
            else
                box.bg(look.background);
            auto toggle = [state, id = r.id](Window& w, App& a) {
                state.update(a, [&](AreaState& s, Context<AreaState>& cx) {
                    if (!s.checked_hosts.erase(id)) s.checked_hosts.insert(id);
                    cx.notify();
                });
                w.refresh();
            };
            auto connect = [ops, id = r.id](bool alt) {
                if (ops.connect_host) ops.connect_host(id, alt);
            };
            auto check = div().id("new-tab-host-check-" + uuid).h_full().w(px(36)).flex_shrink_0().flex().items_center().justify_center().cursor_pointer().child(std::move(box)).on_mouse_down(MouseButton::Left, [toggle](const MouseDownEvent&, Window& w, App& a) {
                a.stop_propagation();
                toggle(w, a);
            });
            auto names = div().flex().items_center().justify_between().w_full().gap(rems(0.75f));
            // The name whole (up to most of the row), the address in what is left.
            names.child(div().flex_shrink_0().max_w(relative(0.6f)).truncate().child(r.title));
            if (!r.subtitle.empty()) names.child(div().min_w(px(0)).truncate().text_color(look.muted).child(r.subtitle));
            auto open = div().id("new-tab-host-open-" + uuid).flex_1().min_w(px(0)).h_full().pl(rems(0.75f)).pr(rems(0.5f)).flex().items_center().cursor_pointer().child(std::move(names)).on_mouse_down(MouseButton::Left, [state, popover, connect](const MouseDownEvent& e, Window& w, App& a) {
                a.stop_propagation();
                state.update(a, [](AreaState& s, Context<AreaState>&) { s.checked_hosts.clear(); });
                close_then(popover, w, a, [&] { connect(e.modifiers.alt); });
            });
            auto row = div().id("new-tab-host-" + uuid).flex().items_center().w_full().h(px(30)).flex_shrink_0().rounded(rems(0.375f)).hover([c = picks->lit_fill](Style& s) { s.background = c; }).child(std::move(check)).child(std::move(open));
            hosts.child(picks->add(std::move(row), Pick{connect, toggle, children++}, on));
        }
    }
    list.child(div().p_x(rems(0.5f)).pt(rems(0.25f)).child(std::move(hosts)));
    const std::string hint = lorv_app::i18n::t_fmt(msg::HoldToSplit, {{"key", "Alt"}});
    if (checked.empty()) {
        list.child(small_muted(look).p_x(rems(0.5f)).pt(rems(0.25f)).child(hint));
    } else {
        auto ids = shown_checked_hosts(host_groups, checked);
        auto open_all = [ops, ids](bool) {
            if (ops.open_hosts) ops.open_hosts(ids);
        };
        auto open = div().id("new-tab-open-selected").flex_1().h(px(30)).p_x(rems(0.5f)).rounded(rems(0.375f)).bg(look.accent).text_color(look.accent_foreground).flex().items_center().justify_center().cursor_pointer().child(lorv_app::i18n::t_fmt(msg::OpenSelectedHosts, {{"count", std::to_string(ids.size())}})).on_mouse_down(MouseButton::Left, [state, popover, open_all](const MouseDownEvent&, Window& w, App& a) {
            a.stop_propagation();
            state.update(a, [](AreaState& s, Context<AreaState>&) { s.checked_hosts.clear(); });
            close_then(popover, w, a, [&] { open_all(false); });
        });
        // Lit by the keyboard, the button wears the ring of a focused control.
        const bool lit = picks->lit == picks->rows.size();
        picks->rows.push_back(Pick{open_all, {}, std::nullopt});
        if (lit) open.border(2).border_color(lorv::kit::Theme::of(app).color(Slot::Ring));
        if (picks->access) open.accessible(picks->item(picks->rows.back(), lit, std::nullopt));
        list.child(div().flex().items_center().w_full().gap(rems(0.5f)).p_x(rems(0.5f)).pt(rems(0.5f)).child(std::move(open)).child(small_muted(look).flex_shrink_0().child(hint)));
    }
    return AnyElement(std::move(list));
}

}  // namespace

lorv::kit::ButtonColors chrome_tile_variant_for(bool active, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    lorv::kit::ButtonColors c;
    c.base = Hsla{0, 0, 0, 0};
    c.text = active ? t.color(Slot::Foreground) : t.color(Slot::SidebarForeground);
    c.hover = t.color(Slot::SecondaryHoverBackground);
    if (const auto* s = app.try_global<lorv_app::theme::Surfaces>()) c.hover = lorv_app::theme::to_hsla(s->base_tint_130);
    c.pressed = t.color(Slot::SidebarAccentBackground);
    c.border = Hsla{0, 0, 0, 0};
    c.shadow = false;
    return c;
}

std::vector<Uuid> shown_checked_hosts(const std::vector<HostGroup>& groups, const std::set<Uuid>& checked) {
    std::vector<Uuid> out;
    for (const auto& g : groups)
        for (const auto& r : g.rows)
            if (checked.contains(r.id)) out.push_back(r.id);
    return out;
}

AnyElement new_tab_button(std::string id, float size, std::shared_ptr<const AreaModel> model, AreaOps ops,
                          Entity<AreaState> state, Window& window, App& app) {
    auto button = lorv::kit::Button(ElementId(id)).icon("icons/plus.svg").width(32).height(32).custom_size(size / 0.75f).rounded(rems(0.5f)).colors(chrome_tile_variant_for(false, app)).access_name(tr(msg::NewTabButton)).tooltip(chord_tooltip(tr(msg::NewTabButton), "NewTab", window));
    return AnyElement(
        lorv::kit::Popover(ElementId("new-tab-menu-" + id))
            .trigger(AnyElement(std::move(button)))
            .content([model, ops, state](PopoverHandle h, Window& w, App& a) { return menu_content(model, ops, state, h, w, a); })
            .on_open_change([state, ops](bool open, Window& w, App& a) {
                // An open menu shows the shells as they are now, with the
                // keyboard on its rows and none of them lit yet.
                if (open) {
                    if (ops.refresh_shells) ops.refresh_shells();
                    state.update(a, [&](AreaState& s, Context<AreaState>&) {
                        s.new_tab_lit.reset();
                        w.focus(s.new_tab_focus);
                    });
                    return;
                }
                state.update(a, [](AreaState& s, Context<AreaState>&) {
                    s.checked_hosts.clear();
                    s.new_tab_lit.reset();
                });
                w.refresh();
            }));
}

}  // namespace lorv_app::tab_strip
