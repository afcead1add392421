#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"

#include <chrono>
#include <map>
#include <set>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/window/view/action_table.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_app/window/view/home_page.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_app/window/view/surfaces.hpp"
#include "lorv_app/window/view/window_frame.hpp"
#include "lorv_app/tab_strip/area_model.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/diagnostics/perf.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/title_bar.hpp"

namespace lorv_app::window::view {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace theme = lorv_app::theme;

constexpr float kPaneInset = 6;
constexpr auto kHomeBlink = std::chrono::milliseconds(530);

// Every terminal's displayed flag follows whether its tab is the active one;
// a pane that comes on screen takes up its timers once this frame is built.
void mark_displayed(const LorvApp& s, EntityId model, RootView::DisplayedPass& pass, App& app) {
    auto* registry = app.try_global<terminal::view::DisplayedRegistry>();
    if (!registry) return;
    std::optional<lorv_core::base::Uuid> active_id;
    if (s.active < s.tabs.size()) active_id = s.tabs[s.active].id;
    std::vector<WeakEntity<terminal::view::TerminalView>> shown;
    {
        std::lock_guard lock(registry->table->mu);
        if (pass.done && !app.changed_since(model, pass.stamp) && pass.views == registry->table->generation &&
            pass.active == s.active && pass.tabs == s.tabs.size() && pass.active_id == active_id)
            return;
        for (std::size_t i = 0; i < s.tabs.size(); ++i)
            s.tabs[i].pane.for_each_terminal([&](const Entity<terminal::view::TerminalView>& view) {
                if (auto it = registry->table->flags.find(view.id()); it != registry->table->flags.end())
                    if (!it->second->exchange(i == s.active) && i == s.active) shown.push_back(view.downgrade());
            });
        pass = {true, app.change_stamp(), registry->table->generation, s.active, s.tabs.size(), active_id};
    }
    if (shown.empty()) return;
    app.defer([shown = std::move(shown)](App& a) {
        for (const auto& view : shown)
            view.update(a, [](terminal::view::TerminalView& v, Context<terminal::view::TerminalView>& cx) {
                v.came_on_screen(cx);
            });
    });
}

// Each window's root view, for the parts that are handed only a window.
struct RootViews {
    std::map<WindowId, WeakEntity<RootView>> views;
};

}  // namespace

lorv_core::config::Config* config_of(App& app) { return app.try_global<lorv_app::config::Config>(); }

std::optional<Entity<RootView>> root_view_of(App& app, WindowId window) {
    auto* roots = app.try_global<RootViews>();
    if (!roots) return std::nullopt;
    auto it = roots->views.find(window);
    if (it == roots->views.end()) return std::nullopt;
    auto view = it->second.upgrade();
    if (!view) roots->views.erase(it);
    return view;
}

bool tab_bar_is_left(App& app) {
    const auto* c = config_of(app);
    return c && c->tab_bar_position == lorv_core::config::TabBarPosition::Left;
}

RootView::RootView(Context<RootView>& cx, WindowId window, Entity<LorvApp> s)
    : state(std::move(s)), send_workspace_rename(layout_sync::rename_workspace), window_(window) {
    if (!cx.app().has_global<RootViews>()) cx.app().set_global(RootViews{});
    cx.app().try_global<RootViews>()->views[window] = cx.weak_entity();
    if (const auto* c = config_of(cx.app())) {
        right_panel_visible = c->right_panel_visible;
        right_panel_tab = c->right_panel_tab;
        sidebar_collapsed = c->sidebar_collapsed;
        scm_graph_expanded = c->scm_graph_expanded;
    }
    area = cx.app().new_entity<pane_tree::PaneArea>(
        [](Context<pane_tree::PaneArea>&) { return pane_tree::PaneArea(pane_tree::Pane()); });
    auto weak = cx.weak_entity();
    auto dropped = drops.pane_dropped;
    area.update(cx.app(), [&](pane_tree::PaneArea& a, Context<pane_tree::PaneArea>&) {
        // The root view applies a drop at its next frame.
        a.on_drop_requested = [dropped](Window& w, App&) {
            *dropped = true;
            w.refresh();
        };
        // The window's cell: a reapply of the configuration moves it.
        if (const auto* st = state.read(cx.app())) a.dock.ratio = st->document_ratio_cell;
        if (const auto* c = config_of(cx.app())) *a.dock.ratio = c->document_ratio;
        a.dock.on_ratio_committed = [weak](float ratio, bool preset, App& app) {
            weak.update(app, [&](RootView& r, Context<RootView>& rcx) { r.commit_document_ratio(ratio, preset, rcx); });
        };
        a.chrome.on_layout_changed = [weak](App& app) {
            weak.update(app, [](RootView& r, Context<RootView>& rcx) {
                r.with_state(rcx.app(), [](LorvApp& st, Context<LorvApp>& scx) { st.save_session(scx); });
            });
        };
    });
    subscriptions_.push_back(cx.observe(state, [](RootView& r, const Entity<LorvApp>&, Context<RootView>& rcx) {
        if (r.app_state(rcx.app()).tabs.empty()) r.blink_home_cursor(rcx);
        rcx.notify();
    }));
    blink_home_cursor(cx);
}

// The home page's cursor blinks while the window has no tab. The timer
// ends at the first tick that finds a tab, so a window with tabs is not
// woken for it; the window's next change to no tab starts it again.
void RootView::blink_home_cursor(Context<RootView>& cx) {
    if (home_blinking_) return;
    home_blinking_ = true;
    blink_ = cx.spawn_repeating(kHomeBlink, [](RootView& r, Context<RootView>& rcx) {
        if (!r.app_state(rcx.app()).tabs.empty()) {
            r.home_blinking_ = false;
            r.home_cursor_visible = true;
            return false;
        }
        r.home_cursor_visible = !r.home_cursor_visible;
        rcx.notify();
        return true;
    });
}

void RootView::focus_active(Window& window, Context<RootView>& cx) {
    sync_window_title(window, cx);
    with_state(cx.app(), [](LorvApp& s, Context<LorvApp>& scx) { s.focus_active(scx); });
}

AnyElement RootView::pane_element(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    const LorvApp& s = app_state(app);
    const lorv_app::window::model::Tab* tab = s.active < s.tabs.size() ? &s.tabs[s.active] : nullptr;
    if (!tab) {
        HomeInputs in{&s, s.focus_handle, config_of(app) ? config_of(app)->font_family : std::string(), home_cursor_visible,
                      [weak = state.downgrade()](App& a) {
                          weak.update(a, [](LorvApp& l, Context<LorvApp>& lcx) { l.new_tab_with_shell(std::nullopt, lcx); });
                      }};
        return home_page(in, window, app);
    }
    if (s.zoomed && tab->holds(s.zoomed->id()))
        return AnyElement(div().size_full().overflow_hidden().child(AnyView(*s.zoomed)));
    const auto* c = config_of(app);
    area.update(app, [&](pane_tree::PaneArea& a, Context<pane_tree::PaneArea>&) {
        a.tree = tab->pane.shallow_clone();
        a.chrome.dim_inactive = c ? c->dim_inactive_panes : true;
        a.outside_landing = tab_landing;
        // The area draws this tab's panes only: their roles, not the roles
        // of every pane the window ever showed.
        std::set<EntityId> broadcasting;
        tab->pane.for_each_terminal([&](const Entity<terminal::view::TerminalView>& view) {
            auto it = s.broadcast_roles.find(view.id());
            if (it != s.broadcast_roles.end() && (it->second == lorv_app::window::model::BroadcastRole::Source || it->second == lorv_app::window::model::BroadcastRole::Target))
                broadcasting.insert(view.id());
        });
        a.chrome.broadcasting = [broadcasting = std::move(broadcasting)](EntityId id) { return broadcasting.contains(id); };
    });
    return AnyElement(AnyView(area));
}

AnyElement RootView::rename_overlay(Context<RootView>&) {
    if (workspace_rename)
        return AnyElement(div().id("workspace-rename").w(px(220)).flex_none().occlude().child(AnyView(workspace_rename->input)));
    if (group_rename)
        return AnyElement(div().id("group-rename").w(px(220)).flex_none().occlude().child(AnyView(group_rename->input)));
    if (renaming) return AnyElement(div().id("tab-rename").w(px(220)).flex_none().occlude().child(AnyView(renaming->input)));
    return AnyElement(div());
}

bool RootView::rename_in_title_bar(App& app) const {
    if (workspace_rename || group_rename) return true;
    // A chip or a sidebar row draws its tab's rename in place of its
    // label; with the sidebar folded away no row shows the tab.
    return renaming && tab_bar_is_left(app) && !sidebar_shown(app);
}

bool RootView::sidebar_shown(App& app) const {
    return tab_bar_is_left(app) && !app_state(app).tabs.empty() && !sidebar_collapsed;
}

AnyElement RootView::title_area(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    const auto& t = lorv::kit::Theme::of(app);
    // The strip is always drawn: beside the sidebar it shows no chips but
    // keeps the window's chrome, and with the sidebar folded away it holds
    // the buttons that bring it back.
    auto bar = div()
                   .id("title-bar")
                   .position_relative()
                   .flex()
                   .flex_row()
                   .flex_none()
                   .items_center()
                   .w_full()
                   .h(px(lorv::kit::kTitleBarHeight))
                   .pl(px(8))
                   .gap(px(8))
                   .border_b(1)
                   .border_color(t.color(Slot::TitleBarBorder))
                   .bg(t.color(Slot::TitleBarBackground))
                   .text_color(t.color(Slot::Foreground));
    bar.child(Slots::of(app).tab_area(*this, false, window, cx));
    if (rename_in_title_bar(app)) bar.child(rename_overlay(cx));
    bar.child(window_buttons(window, app));
    return AnyElement(title_bar_drag(std::move(bar), "title-bar", window, app));
}

AnyElement RootView::right_panel(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    const auto& t = lorv::kit::Theme::of(app);
    auto titlebar = window_move_gesture(div()
                                            .id("right-panel-titlebar-drag")
                                            .flex()
                                            .flex_row()
                                            .flex_none()
                                            .items_center()
                                            .h(px(lorv::kit::kTitleBarHeight))
                                            .border_b(1)
                                            .border_color(t.color(Slot::Border)),
                                        "right-panel-titlebar-drag", window, app);
    if (auto tabs = Slots::of(app).right_panel_tabs; tabs)
        if (auto e = tabs(*this, window, cx))
            // A narrow panel clips its tab buttons rather than push the
            // window's tiles out of sight.
            titlebar.child(div().flex().flex_shrink(1).min_w(px(0)).overflow_hidden().child(std::move(*e)));
    if (chrome_of_frame) {
        titlebar.child(div().flex_1().min_w(px(0)));
        titlebar.child(std::move(*chrome_of_frame));
        chrome_of_frame.reset();
    }
    // Tab and Shift+Tab go round the panel's own controls: the region key
    // and Escape are the ways out.
    auto panel = div()
                     .id("right-panel")
                     .track_focus(panel_region)
                     .focus_on_press(false)
                     .trap_tab()
                     .flex()
                     .flex_col()
                     .flex_none()
                     .w(px(right_panel_now))
                     .position_relative()
                     .h_full()
                     .bg(theme::workspace_surface_color(app))
                     .border_l(1)
                     .border_color(t.color(Slot::Border))
                     .child(AnyElement(std::move(titlebar)));
    // Escape that no control of the panel took (a menu, a dialog) leaves it.
    panel.on_key_down([weak = cx.weak_entity()](const lorv::ui::KeyDownEvent& e, Window& w, App& a) {
        const auto& m = e.keystroke.modifiers;
        if (e.keystroke.key != "escape" || m.control || m.alt || m.shift || m.platform) return;
        a.stop_propagation();
        weak.update(a, [&](RootView& r, Context<RootView>& c) { r.leave_right_panel(w, c); });
    });
    if (auto body = Slots::of(app).right_panel_body; body)
        if (auto e = body(*this, window, cx))
            panel.child(AnyElement(
                div().track_focus(panel_body).focus_on_press(false).flex_grow(1).min_h(px(0)).overflow_hidden().child(std::move(*e))));
    if (auto edge = Slots::of(app).right_panel_edge; edge)
        if (auto e = edge(*this, window, cx)) panel.child(std::move(*e));
    return AnyElement(std::move(panel));
}

AnyElement RootView::render_workspace(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    // Before the tab area, which leaves room for a docked column.
    auto full_document = prepare_document(window, cx);

    const LorvApp& s = app_state(app);
    const bool any_tabs = !s.tabs.empty();
    const bool with_sidebar = sidebar_shown(app);
    Slots& slots = Slots::of(app);

    auto main = div().flex().flex_col().flex_grow(1).min_w(px(0)).position_relative();
    main.child(title_area(window, cx));
    // A workspace of another machine whose link is not up says so in a row
    // of its own above the panes: laid over them it hid the panes' first
    // row and the notice each pane shows while its link is down.
    if (any_tabs)
        if (auto strip = lorv_app::servers::remote_strip(app, window.id(), s.workspace_id, "remote-status-action"))
            main.child(AnyElement(div()
                                      .id("remote-status-row")
                                      .flex_shrink(0)
                                      .pt(px(6))
                                      .flex()
                                      .justify_center()
                                      .child(std::move(*strip))));
    main.child(AnyElement(div()
                              .id("pane-host")
                              .flex_grow(1)
                              .flex_shrink(1)
                              .flex_basis(px(0))
                              .min_h(px(0))
                              .position_relative()
                              .overflow_hidden()
                              // Terminal text keeps off the window's and the sidebar's edges.
                              .p(px(kPaneInset))
                              // A tab released over a pane joins the active tab beside it.
                              .on_drop<tab_strip::DragTab>([hover = drops.tab_hover, onto = drops.tab_onto_pane](
                                                               const tab_strip::DragTab&, Window& w, App&) {
                                  if (!*hover) return;
                                  *onto = *hover;
                                  w.refresh();
                              })
                              .child(pane_element(window, cx))));
    // A document that is not docked lies over the whole pane area.
    if (full_document)
        main.child(AnyElement(div()
                                  .id("document-full")
                                  .position_absolute()
                                  .top(px(lorv::kit::kTitleBarHeight))
                                  .left(px(0))
                                  .right(px(0))
                                  .bottom(px(0))
                                  .occlude()
                                  .child(std::move(*full_document))));

    auto body = div().flex().flex_row().flex_grow(1).min_w(px(0)).min_h(px(0));
    body.child(AnyElement(std::move(main)));
    if (right_panel_visible && any_tabs) body.child(right_panel(window, cx));

    auto workspace = div().flex().flex_row().size_full();
    if (with_sidebar)
        workspace.child(AnyElement(div()
                                       .track_focus(sidebar_region)
                                       .focus_on_press(false)
                                       .flex()
                                       .flex_shrink_0()
                                       .h_full()
                                       .child(slots.tab_area(*this, true, window, cx))));
    workspace.child(AnyElement(std::move(body)));
    return AnyElement(std::move(workspace));
}

AnyElement RootView::render(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    const bool metered = lorv_app::diagnostics::perf_enabled();
    const auto started = std::chrono::steady_clock::now();
    const auto& t = lorv::kit::Theme::of(app);
    if (const auto* c = config_of(app)) window.set_rem_size(c->ui_font_size);
    apply_pending_activation(cx);
    stamp_active_tab(cx);
    mark_displayed(app_state(app), state.id(), displayed_pass, app);
    record_tab_bounds(*this, window, app);
    apply_drops(window, cx);
    settle_reconnects(cx);
    // Sets the native title only when it changed.
    sync_window_title(window, cx);
    const bool tab_dragged = track_tab_drag(window, cx);
    const bool dragging =
        tab_dragged || *drops.reorder || (app.active_drag() && app.active_drag()->get<pane_tree::DragPane>());
    if (dragging) window.platform_window().set_cursor_style(CursorStyle::ClosedHand);
    with_state(app, [](LorvApp& s, Context<LorvApp>& scx) { s.sync_broadcast_roles(scx); });
    // The repositories this window shows keep their watches.
    if (auto& sync = Services::of(app).sync_watchers) sync(*this, window, cx);
    // The tab-insertion marker of a pane dragged over the tab bar, from the
    // bounds the tab bar painted last frame (drawing it anew clears them).
    auto marker = detach_marker(window, cx);
    Slots& slots = Slots::of(app);

    auto root = div()
                    .id("lorv-root")
                    .track_focus(root_focus)
                    .focus_on_press(false)
                    .position_relative()
                    .size_full()
                    .flex()
                    .flex_col()
                    .bg(theme::workspace_background(app))
                    .text_color(t.color(Slot::Foreground));
    bind_actions(root, cx.weak_entity());
    if (root_focus.is_focused(window))
        app.defer([weak = cx.weak_entity(), id = window.id()](App& a) {
            Window* w = a.window(id);
            weak.update(a, [&](RootView& r, Context<RootView>& rcx) {
                if (w && r.root_focus.is_focused(*w)) r.focus_active(*w, rcx);
            });
        });
    note_activation(window.is_window_active(), cx);
    // Held modifiers are the window's wherever the keyboard is: a menu
    // drawn above the window (the "…" menu its shortcut opened) is outside
    // the root's element, and a release there did not pass the root, which
    // left the tab-number hints on. Seen first, as every one of them is.
    root.on_paint_bounds([weak = cx.weak_entity()](Bounds, Window& w, App&) {
        w.on_mouse_event<lorv::ui::ModifiersChangedEvent>([weak](const lorv::ui::ModifiersChangedEvent& e, lorv::ui::DispatchPhase phase, Window&, App& a) {
            if (phase != lorv::ui::DispatchPhase::Capture) return;
            weak.update(a, [&](RootView& r, Context<RootView>& c) { r.on_modifiers_changed(e.modifiers, c); });
        });
    });
    if (auto picture = window_background_image_layer(app)) root.child(std::move(*picture));

    // The window under the overlays: kept from the last frame while nothing
    // it drew changed, so a keystroke in the palette or the settings' search
    // lays out and paints only the overlay.
    root.child(AnyElement(lorv::ui::kept(window, "workspace",
                                         [weak = cx.weak_entity()](Window& w, App& a) {
                                             AnyElement e;
                                             weak.update(a, [&](RootView& r, Context<RootView>& c) { e = r.render_workspace(w, c); });
                                             return e;
                                         })
                              .flex_grow(1)
                              .min_h(px(0))
                              .w_full()));

    if (marker) root.child(std::move(*marker));
    for (const SlotFn* overlay : {&slots.settings, &slots.worktree_prompt, &slots.switcher, &slots.palette})
        if (*overlay)
            if (auto e = (*overlay)(*this, window, cx)) root.child(std::move(*e));
    add_resize_edges(root, window);

    if (metered) lorv_app::diagnostics::record("window", std::chrono::steady_clock::now() - started);
    return AnyElement(std::move(root));
}

}  // namespace lorv_app::window::view
