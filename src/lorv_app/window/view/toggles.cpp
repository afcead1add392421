// The window's toggles (side panels, where the tab bar sits), its title,
// the palette's opening and the SSH reconnect of a tab.

#include <algorithm>

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/terminal/view/view.hpp"

namespace lorv_app::window::view {

namespace {

using namespace lorv::ui;
using lorv_core::config::TabBarPosition;

// The title used while the workspace has no name to show.
constexpr std::string_view kProductTitle = "lorv";

// Every terminal of the tab has ended.
bool tab_has_ended(const lorv_app::window::model::Tab& tab, App& app) {
    auto terminals = tab.pane.terminals();
    // `all_of` is true for an empty range, so a tab without terminals would otherwise count as
    // ended and could be closed.
    if (terminals.empty()) return false;
    return std::all_of(terminals.begin(), terminals.end(), [&](const auto& t) {
        // A terminal whose view cannot be read counts as still running.
        const auto* v = t.read(app);
        return v && v->terminal.state->exited.load();
    });
}

}  // namespace

// Creates the global on first use. The tab order is the one hook given a default here, the order
// the application state reports, so callers need not test it for being empty.
Services& Services::of(App& app) {
    if (!app.has_global<Services>()) app.set_global(Services{});
    Services& s = *app.try_global<Services>();
    if (!s.visual_tab_order)
        s.visual_tab_order = [](RootView& r, App& a) {
            std::vector<std::size_t> order;
            r.with_state(a, [&](LorvApp& l, Context<LorvApp>& cx) { order = l.visual_tab_order(cx.app()); });
            return order;
        };
    return s;
}

// Neither toggles: the panel ends up shown on that tab whatever it showed.
void RootView::toggle_sftp(Context<RootView>& cx) { set_right_panel_tab(RightPanelTab::Files, cx); }
void RootView::show_ssh_forwards(Context<RootView>& cx) { set_right_panel_tab(RightPanelTab::Info, cx); }

// The window's own flag is flipped first and that value is written to the configuration, so the
// stored setting follows the window where the action ran.
void RootView::toggle_right_panel(Context<RootView>& cx) {
    right_panel_visible = !right_panel_visible;
    write_config(cx.app(), [v = right_panel_visible](auto& c) { c.right_panel_visible = v; });
    cx.notify();
}

void RootView::set_right_panel_tab(RightPanelTab tab, Context<RootView>& cx) {
    right_panel_tab = tab;
    right_panel_visible = true;
    write_config(cx.app(), [tab](auto& c) {
        c.right_panel_tab = tab;
        c.right_panel_visible = true;
    });
    cx.notify();
}

// With the tab bar on top this shows the sidebar, whatever the folded flag was. With the bar on
// the left it folds a shown sidebar and unfolds a folded one. The position is written as Left in
// each case, so folding does not move the tabs back to the top.
void RootView::toggle_left_panel(Context<RootView>& cx) {
    const bool collapsed = tab_bar_is_left(cx.app()) && !sidebar_collapsed;
    sidebar_collapsed = collapsed;
    write_config(cx.app(), [collapsed](auto& c) {
        c.tab_bar_position = TabBarPosition::Left;
        c.sidebar_collapsed = collapsed;
    });
    cx.notify();
}

void RootView::search_tabs(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    // The search field sits in the sidebar, so the sidebar is brought out first; if it already
    // shows, the configuration is left alone.
    if (!tab_bar_is_left(app) || sidebar_collapsed) {
        sidebar_collapsed = false;
        write_config(app, [](auto& c) {
            c.tab_bar_position = TabBarPosition::Left;
            c.sidebar_collapsed = false;
        });
        app.refresh_windows();
    }
    // The field belongs to the tab area's state, which is found only while
    // the window draws: the next frame gives it the keyboard.
    search_tabs_pending = true;
    window.refresh();
    cx.notify();
}

// Flips the stored position only; whether the sidebar is folded is kept for the next time the bar
// is on the left.
void RootView::toggle_tab_sidebar(Context<RootView>& cx) {
    write_config(cx.app(), [](auto& c) {
        c.tab_bar_position = c.tab_bar_position == TabBarPosition::Left ? TabBarPosition::Top : TabBarPosition::Left;
    });
    // Every window reads where the tab bar sits when it draws.
    cx.app().refresh_windows();
    cx.notify();
}

void RootView::toggle_scm_graph(Context<RootView>& cx) {
    scm_graph_expanded = !scm_graph_expanded;
    write_config(cx.app(), [v = scm_graph_expanded](auto& c) { c.scm_graph_expanded = v; });
    cx.notify();
}

void RootView::sync_window_title(Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    // The workspace's name in its machine's mirrored tree, once that tree
    // holds a pane of it.
    std::string title = layout_sync::window_title_for(app, app_state(app).workspace_id).value_or(std::string(kProductTitle));
    // The last title set is remembered, so the window is asked for a change only when the text
    // differs.
    if (title == last_title) return;
    window.set_title(title);
    last_title = std::move(title);
}

// Without a window or an installed palette the flag stays false, so the window never counts as
// having a palette open that nothing draws.
void RootView::open_palette(Context<RootView>& cx) {
    Window* w = cx.app().window(window_);
    auto& hook = Services::of(cx.app()).open_palette;
    if (!w || !hook) return;
    palette_open = true;
    hook(*this, *w, cx);
    cx.notify();
}

void RootView::close_palette(Context<RootView>& cx) {
    if (!palette_open) return;
    // Cleared before the hook runs, so a nested close returns at once. It is cleared even when the
    // window is gone; only the hook and the focus need the window.
    palette_open = false;
    Window* w = cx.app().window(window_);
    if (auto& hook = Services::of(cx.app()).close_palette; hook && w) hook(*this, *w, cx);
    // After the hook, so the keyboard ends up with the active pane.
    if (w) focus_active(*w, cx);
    cx.notify();
}

// Opens a copy of the active tab and notes the pair; the original stays until `settle_reconnects`
// sees that the copy has landed.
void RootView::reconnect_active_tab(Context<RootView>& cx) {
    App& app = cx.app();
    const LorvApp& s = app_state(app);
    if (s.active >= s.tabs.size()) return;
    const TabId original = s.tabs[s.active].id;
    // The copy is recognised as the tab whose id was not there before: A, B becoming A, C, B with
    // A active records A and C. If no tab is added, nothing is recorded.
    std::vector<TabId> before;
    for (const auto& t : s.tabs) before.push_back(t.id);
    with_state(app, [](LorvApp& st, Context<LorvApp>& scx) { st.copy_tab(st.active, scx); });
    for (const auto& t : app_state(app).tabs)
        if (std::find(before.begin(), before.end(), t.id) == before.end()) reconnects.push_back({original, t.id});
}

void RootView::settle_reconnects(Context<RootView>& cx) {
    App& app = cx.app();
    // Returning true drops the entry, false keeps it for a later call. Pairs are held by id and
    // turned into indices afresh for each entry, because closing a tab for one entry moves the
    // tabs behind it.
    std::erase_if(reconnects, [&](const Reconnect& r) {
        const auto& tabs = app_state(app).tabs;
        auto find = [&](const TabId& id) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < tabs.size(); ++i)
                if (tabs[i].id == id) return i;
            return std::nullopt;
        };
        auto clone = find(r.clone);
        auto original = find(r.original);
        // Either tab may have been closed in the meantime; then nothing is left to replace.
        if (!clone || !original) return true;
        const auto leaves = tabs[*clone].pane.leaves();
        // Some pane of the copy is not a terminal yet, so the original is kept and the pair is
        // looked at again later. An original that is still running when the copy lands stays open
        // beside it.
        if (std::any_of(leaves.begin(), leaves.end(), [](const auto& l) { return !l.is_terminal(); })) return false;
        // The clone has landed: an ended original gives way to it.
        if (tab_has_ended(tabs[*original], app))
            with_state(app, [i = *original](LorvApp& st, Context<LorvApp>& scx) { st.close_tab_inner(i, true, scx); });
        return true;
    });
}

}  // namespace lorv_app::window::view
