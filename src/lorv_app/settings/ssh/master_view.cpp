// The hosts list column: title, filter and buttons, the Defaults row and
// the groups of host rows with their menus.

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/ssh/form_parts.hpp"
#include "lorv_app/settings/ssh/host_list.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_app/settings/ssh/ssh_actions.hpp"
#include "lorv_app/settings/ssh/ssh_page.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/settings/focus_steps.hpp"
#include "lorv_kit/actions.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/component.hpp"
#include "lorv_kit/focus_ring.hpp"
#include "lorv_kit/tab_stop.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::settings::ssh {

namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
using namespace lorv::ui;
using lorv::kit::Slot;

namespace {


using Weak = WeakEntity<lorv_app::window::view::RootView>;
using lorv_app::window::view::RootView;

template <class F>
auto on_root(Weak root, F f) {
    return [root, f](Window& w, App& a) {
        root.update(a, [&](RootView& r, RootCx& cx) { f(r, w, cx); });
    };
}

lorv::kit::PopupMenu row_menu(lorv::kit::PopupMenu menu, Weak root, Uuid id) {
    menu.min_width(180);
    menu.entry(tr(msg::SshConnect), on_root(root, [id](RootView& r, Window& w, RootCx& cx) { connect_profile(r, w, cx, id); }));
    menu.entry(tr(msg::SshCopyAddress), [id](Window&, App& a) { copy_address(a, id); });
    menu.entry(tr(msg::SshDuplicate), on_root(root, [id](RootView& r, Window& w, RootCx& cx) { duplicate_profile(r, w, cx, id); }));
    menu.entry(tr(msg::SshForgetPassword), on_root(root, [id](RootView& r, Window& w, RootCx& cx) { ask_forget_password(r, w, cx, id); }));
    menu.separator();
    menu.item(lorv::kit::MenuItem(tr(msg::Delete))
                  .set_danger()
                  .on_select(on_root(root, [id](RootView& r, Window& w, RootCx& cx) { ask_delete_profile(r, w, cx, id); })));
    return menu;
}

struct RowLookup {
    std::string title, subtitle;
    std::optional<bool> live;  // none: no dot (the Defaults row)
    bool selected = false;
};

// A row the keyboard reaches: a tab stop that the pointer does not focus,
// ringed while it has the focus.
Div row_frame(ElementId id, const RowLookup& r, const FocusHandle& focus, Window& window, App& app) {
    const Hsla hover = theme_color(app, Slot::ListHoverBackground);
    auto row = div()
                   .id(std::move(id))
                   .group("ssh-row")
                   .position_relative()
                   .track_focus(focus)
                   .focus_on_press(false)
                   .tab_stop()
                   .key_context(lorv::kit::kTabStopContext)
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(px(8))
                   .p_x(px(8))
                   .p_y(px(6))
                   .rounded(px(6))
                   .cursor_pointer();
    if (r.selected)
        row.bg(theme_color(app, Slot::ListActiveBackground));
    else
        row.hover([hover](Style& s) { s.background = Fill(hover.opacity(1)); });
    auto dot = div().flex_none().w(px(8)).h(px(8)).rounded(px(4));
    if (r.live) {
        const Hsla live = theme_color(app, Slot::SuccessBackground);
        if (*r.live)
            dot.bg(live);
        else
            dot.border(1).border_color(theme_color(app, Slot::MutedForeground));
    }
    row.child(AnyElement(std::move(dot)));
    auto words = div().flex().flex_col().flex_grow(1).min_w(px(0));
    words.child(AnyElement(div().truncate().child(AnyElement(styled_text(r.title, rems(0.875f), 500, theme_color(app, Slot::Foreground))))));
    words.child(AnyElement(div().truncate().child(AnyElement(styled_text(r.subtitle, rems(0.75f), 400, theme_color(app, Slot::MutedForeground))))));
    row.child(AnyElement(std::move(words)));
    // Inside the row: the list column clips what stands outside it.
    if (focus.is_focused(window)) row.child(lorv::kit::focus_ring(app, 0, 6));
    return row;
}

// Enter opens a row as a press does.
void on_enter(Div& row, std::function<void(Window&, App&)> open) {
    row.on_key_down([open = std::move(open)](const KeyDownEvent& e, Window& w, App& a) {
        if (e.keystroke.modifiers.any() || e.keystroke.key != "enter") return;
        a.stop_propagation();
        open(w, a);
    });
}

// A saved host shown in the form, the keyboard in its first field.
void open_host(Window& w, App& a, Weak root, Uuid id, bool to_form) {
    unless_edits_kept(w, a, root, [id, to_form](RootView& r, Window& win, RootCx& cx) {
        const auto* c = cx.app().try_global<lorv_app::config::Config>();
        const SshProfile* saved = c ? find_profile(c->ssh_profiles, id) : nullptr;
        if (!saved) return;
        const SshProfile copy = *saved;
        load_host_form(r, win, cx, copy);
        if (to_form) focus_host_form(win);
    });
}

AnyElement host_row(PageScope& scope, const SshProfile& p, bool live, const FocusHandle& focus) {
    App& app = scope.app;
    const bool selected = scope.state.ssh_selection == SshSelection::Host && scope.state.ssh_selected == p.id;
    const std::string address = sp::to_connect_string(p);
    RowLookup look{p.name.empty() ? address : p.name, address, live, selected};
    auto row = row_frame(ElementId(std::string("ssh-host-row-") + p.id.to_string()), look, focus, scope.window, app);
    Weak root = scope.root;
    const Uuid id = p.id;
    row.on_mouse_down(MouseButton::Left, [root, id](const MouseDownEvent&, Window& w, App& a) { open_host(w, a, root, id, false); });
    // Enter edits the host; Delete asks whether to delete it.
    on_enter(row, [root, id](Window& w, App& a) { open_host(w, a, root, id, true); });
    row.on_key_down([root, id](const KeyDownEvent& e, Window& w, App& a) {
        if (e.keystroke.modifiers.any() || e.keystroke.key != "delete") return;
        a.stop_propagation();
        root.update(a, [&](RootView& r, RootCx& cx) { ask_delete_profile(r, w, cx, id); });
    });
    auto menu_button = lorv::kit::Button(ElementId(std::string("ssh-host-menu-") + p.id.to_string()))
                           .icon(lorv::kit::IconName::Ellipsis)
                           .ghost()
                           .custom_size(20)
                           .tooltip(tr(msg::More));
    auto trigger = div().flex_none().on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); });
    if (!selected) trigger.invisible().group_hover("ssh-row", [](Style& s) { s.visible = true; });
    trigger.child(AnyElement(lorv::kit::DropdownMenu(ElementId(std::string("ssh-host-menu-dropdown-") + p.id.to_string()))
                                 .trigger(AnyElement(std::move(menu_button)))
                                 .menu([root, id](lorv::kit::PopupMenu m, Window&, App&) { return row_menu(std::move(m), root, id); })));
    row.child(AnyElement(std::move(trigger)));
    return AnyElement(lorv::kit::ContextMenu(ElementId(std::string("ssh-host-context-") + p.id.to_string()))
                          .menu([root, id](lorv::kit::PopupMenu m, Window&, App&) { return row_menu(std::move(m), root, id); })
                          .child(AnyElement(std::move(row))));
}

AnyElement group_header(PageScope& scope, const HostGroup& g, bool collapsed, std::size_t live_count) {
    App& app = scope.app;
    const Hsla muted = theme_color(app, Slot::MutedForeground);
    auto row = div()
                   .id("ssh-group-" + g.key)
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(px(6))
                   .p_x(px(6))
                   .pt(px(10))
                   .pb(px(4))
                   .cursor_pointer()
                   .text_color(muted);
    row.child(AnyElement(styled_text(collapsed ? "▸" : "▾", rems(0.75f), 400, muted)));
    row.child(AnyElement(div().min_w(px(0)).truncate().child(AnyElement(styled_text(group_label(g.key), rems(0.75f), 500, muted)))));
    row.child(AnyElement(styled_text("· " + std::to_string(g.rows.size()), rems(0.75f), 400, muted)));
    if (collapsed && live_count > 0) {
        row.child(AnyElement(div().flex_none().w(px(6)).h(px(6)).rounded(px(3)).bg(theme_color(app, Slot::SuccessBackground))));
        row.child(AnyElement(styled_text(std::to_string(live_count), rems(0.75f), 400, muted)));
    }
    Weak root = scope.root;
    row.on_mouse_down(MouseButton::Left, [root, key = g.key](const MouseDownEvent&, Window&, App& a) {
        root.update(a, [&](RootView& r, RootCx& cx) {
            SettingsState* s = settings_of(a, r.window_id());
            if (!s) return;
            if (s->ssh_collapsed_groups.erase(key) == 0) {
                s->ssh_collapsed_groups.insert(key);
                // The form never shows a host whose row is hidden.
                const auto* c = a.try_global<lorv_app::config::Config>();
                if (s->ssh_selection == SshSelection::Host && c)
                    if (const SshProfile* p = find_profile(c->ssh_profiles, s->ssh_selected); p && p->group.value_or("") == key)
                        select_defaults(r, cx);
            }
            cx.notify();
        });
    });
    return AnyElement(std::move(row));
}

AnyElement toolbar(PageScope& scope, std::optional<Uuid> first_host) {
    App& app = scope.app;
    Weak root = scope.root;
    auto row = div().flex().flex_row().items_center().gap(px(6));
    auto field = div().flex().flex_row().items_center().gap(px(6)).flex_grow(1).min_w(px(0));
    // Enter in the filter edits the first host it shows.
    field.capture_action<lorv::kit::actions::Enter>([root, first_host](const lorv::kit::actions::Enter&, Window& w, App& a) {
        if (!first_host) return a.propagate();
        open_host(w, a, root, *first_host, true);
    });
    field.child(AnyElement(lorv::kit::Icon(lorv::kit::IconName::Search).size(14).color(theme_color(app, Slot::MutedForeground))));
    field.child(AnyElement(div().flex_grow(1).min_w(px(0)).child(scope.state.ssh_host_filter)));
    row.child(AnyElement(std::move(field)));
    row.child(AnyElement(lorv::kit::Button("ssh-profiles-add")
                             .icon(lorv::kit::IconName::Plus)
                             .ghost()
                             .custom_size(24)
                             .tooltip(tr(msg::SshNewHost))
                             .on_click([root](const ClickEvent&, Window& w, App& a) {
                                 unless_edits_kept(w, a, root, [](RootView& r, Window& win, RootCx& cx) {
                                     load_host_form(r, win, cx, SshProfile::with_name(""));
                                     focus_host_form(win);
                                 });
                             })));
    row.child(AnyElement(lorv::kit::DropdownMenu("ssh-profiles-more")
                             .trigger(AnyElement(lorv::kit::Button("ssh-profiles-more-button")
                                                     .icon(lorv::kit::IconName::Ellipsis)
                                                     .ghost()
                                                     .custom_size(24)
                                                     .tooltip(tr(msg::More))))
                             .menu([root](lorv::kit::PopupMenu m, Window&, App&) {
                                 m.min_width(220);
                                 m.entry(tr(msg::SshImportFromConfig),
                                         on_root(root, [](RootView& r, Window& w, RootCx& cx) { import_ssh_config(r, w, cx); }));
                                 m.entry(tr(msg::SshExpandAllGroups), on_root(root, [](RootView& r, Window&, RootCx& cx) {
                                             if (SettingsState* s = settings_of(cx.app(), r.window_id())) s->ssh_collapsed_groups.clear();
                                             cx.notify();
                                         }));
                                 return m;
                             })));
    return AnyElement(std::move(row));
}

}  // namespace

AnyElement render_ssh_master(PageScope& scope) {
    App& app = scope.app;
    const auto* c = app.try_global<lorv_app::config::Config>();
    auto column = div().id("ssh-master").flex().flex_col().gap(px(6)).w_full();
    column.child(header_text(scope, tr(msg::SettingsHosts)));
    const auto* filter = scope.state.ssh_host_filter.read(app);
    const std::string query = normalize_filter(filter ? filter->value() : std::string());
    const auto groups = c ? group_hosts(c->ssh_profiles, query) : std::vector<HostGroup>{};
    // The rows the arrows walk, in their order: Defaults, then every shown host.
    std::vector<FocusHandle> rows{lorv::kit::keyed_focus(scope.window, app, "ssh-defaults-focus")};
    std::vector<Uuid> hosts;
    for (const HostGroup& g : groups)
        if (!scope.state.ssh_collapsed_groups.contains(g.key))
            for (std::size_t i : g.rows) {
                hosts.push_back(c->ssh_profiles[i].id);
                rows.push_back(lorv::kit::keyed_focus(scope.window, app, ElementId("ssh-host-focus-" + hosts.back().to_string())));
            }
    column.child(toolbar(scope, hosts.empty() ? std::nullopt : std::optional<Uuid>(hosts.front())));
    const Weak root = scope.root;
    column.on_key_down([rows, filter_input = scope.state.ssh_host_filter](const KeyDownEvent& e, Window& w, App& a) {
        const auto& k = e.keystroke;
        const int by = k.modifiers.any() ? 0 : k.key == "down" ? 1
                                           : k.key == "up"     ? -1
                                                               : 0;
        if (by != 0 && step_focus(rows, by, w, a) == FocusStep::BeforeFirst)
            if (const auto* input = filter_input.read(a)) input->focus(w);
    });
    RowLookup defaults{tr(msg::SshDefaults), tr(msg::SshDefaultsSubtitle), std::nullopt,
                       scope.state.ssh_selection == SshSelection::Defaults};
    auto defaults_row = row_frame("ssh-defaults-row", defaults, rows.front(), scope.window, app);
    auto show_defaults = [root](Window& w, App& a) {
        unless_edits_kept(w, a, root, [](RootView& r, Window&, RootCx& cx) { select_defaults(r, cx); });
    };
    defaults_row.on_mouse_down(MouseButton::Left, [show_defaults](const MouseDownEvent&, Window& w, App& a) { show_defaults(w, a); });
    on_enter(defaults_row, show_defaults);
    column.child(AnyElement(std::move(defaults_row)));
    if (!c) return AnyElement(std::move(column));
    const Hsla muted = theme_color(app, Slot::MutedForeground);
    if (c->ssh_profiles.empty()) {
        column.child(AnyElement(div().p_x(px(8)).pt(px(8)).child(AnyElement(styled_text(tr(msg::SshNoSavedHosts), rems(0.8125f), 400, muted)))));
    } else if (groups.empty()) {
        column.child(AnyElement(div().p_x(px(8)).pt(px(8)).child(AnyElement(
            styled_text(i18n::fill_once(i18n::t(msg::NothingMatches), {{"query", query}}), rems(0.8125f), 400, muted)))));
    }
    std::set<Uuid> live;
    if (scope.window_state) live = live_profiles(*scope.window_state, app);
    for (const HostGroup& g : groups) {
        const bool collapsed = scope.state.ssh_collapsed_groups.contains(g.key);
        std::size_t live_count = 0;
        for (std::size_t i : g.rows) live_count += live.contains(c->ssh_profiles[i].id) ? 1 : 0;
        auto block = div().flex().flex_col().gap(px(2));
        block.child(group_header(scope, g, collapsed, live_count));
        if (!collapsed)
            for (std::size_t i : g.rows) {
                const Uuid& id = c->ssh_profiles[i].id;
                const auto at = std::ranges::find(hosts, id);
                block.child(host_row(scope, c->ssh_profiles[i], live.contains(id), rows[1 + static_cast<std::size_t>(at - hosts.begin())]));
            }
        column.child(AnyElement(std::move(block)));
    }
    return AnyElement(std::move(column));
}

}  // namespace lorv_app::settings::ssh
