#pragma once
// What one window shows and answers: it owns the window's `LorvApp` (the
// window's state: tabs, panes and their operations) and composes the whole
// window every frame: the title
// area with the window buttons, the tab area, the active tab's panes (or
// the home page of an empty window), the right panel's slot and the
// overlays. Its root element carries the listeners of every application
// action the window answers. Drags write requests into shared cells; the
// next frame applies them before it draws. Interface thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/pane_tree/pane_area.hpp"
#include "lorv_app/window/view/drops.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {

using lorv::ui::AnyElement;
using lorv::ui::App;
using lorv::ui::Context;
using lorv::ui::Entity;
using lorv::ui::Window;
using lorv::ui::WindowId;
using lorv_app::window::model::LorvApp;
using lorv_app::window::model::TabId;
using lorv_app::window::model::WorkspaceId;
using lorv_core::config::RightPanelTab;

// The tab rename in progress; it follows the tab by id.
struct TabRename {
    std::string label_at_start;
    Entity<lorv::kit::TextInput> input;
    TabId tab_id;
    std::vector<lorv::ui::Subscription> subscriptions;
};

// The rename of a custom sidebar group in progress; the commit moves every
// tab of the group to the new name.
struct GroupRename {
    std::string name;
    Entity<lorv::kit::TextInput> input;
    std::vector<lorv::ui::Subscription> subscriptions;
};

// The workspace rename in progress; the commit renames whatever workspace
// the window shows then.
struct WorkspaceRename {
    Entity<lorv::kit::TextInput> input;
    std::vector<lorv::ui::Subscription> subscriptions;
};

// The right panel's width while it shows, unless its slot sets a rule.
inline constexpr float kRightPanelWidth = 320;

class RootView {
public:
    RootView(Context<RootView>& cx, WindowId window, Entity<LorvApp> state);

    AnyElement render(Window& window, Context<RootView>& cx);

    // --- window state ---
    Entity<LorvApp> state;
    Entity<pane_tree::PaneArea> area;
    lorv::ui::FocusHandle home_focus = lorv::ui::FocusHandle::make();
    // The window's own focus root, around everything it draws: a focus
    // left with nowhere else to go lands here, and the next frame hands it
    // to the active pane (or the overlay that keeps the keyboard).
    lorv::ui::FocusHandle root_focus = lorv::ui::FocusHandle::make();
    // The keyboard's regions besides the panes: the tab sidebar and the
    // right panel. Their elements track these, so the window knows which
    // region holds the focus.
    lorv::ui::FocusHandle sidebar_region = lorv::ui::FocusHandle::make();
    lorv::ui::FocusHandle panel_region = lorv::ui::FocusHandle::make();
    // The body of the panel's tab, below its tab buttons: where the panel's
    // keys land first.
    lorv::ui::FocusHandle panel_body = lorv::ui::FocusHandle::make();
    std::optional<TabId> pending_activation;
    DropRecords drops;
    std::optional<TabRename> renaming;
    std::optional<WorkspaceRename> workspace_rename;
    std::optional<GroupRename> group_rename;
    // This window's copies of the layout settings.
    bool right_panel_visible = false;
    // The panel's width this frame (the width rule of its slot, when set).
    float right_panel_now = kRightPanelWidth;
    RightPanelTab right_panel_tab = RightPanelTab::Info;
    bool sidebar_collapsed = false;
    bool scm_graph_expanded = false;
    // Whether the palette is open (its view is the palette's own).
    bool palette_open = false;
    std::string last_title;
    // The home page cursor's blink phase.
    bool home_cursor_visible = true;
    // An SSH reconnect waits for its clone to land before an ended
    // original tab closes.
    struct Reconnect {
        TabId original;
        TabId clone;
    };
    std::vector<Reconnect> reconnects;
    // The sidebar's search takes the keyboard when the tab area is next drawn.
    bool search_tabs_pending = false;
    // The title bar's "…" menu opens when the tab area is next drawn.
    bool more_menu_pending = false;
    // The sidebar built with this frame's strip, until the frame places it.
    std::optional<AnyElement> sidebar_of_frame;
    // The window's tiles built with this frame's strip, for the right panel's title bar.
    std::optional<AnyElement> chrome_of_frame;
    // What the last pass over every tab's terminals setting their displayed
    // flags saw: while the window's model, the active tab and the views are
    // the same, the flags are as that pass left them (only the windows set
    // them) and a frame (a keystroke in the palette) leaves a thousand tabs'
    // panes alone.
    struct DisplayedPass {
        bool done = false;
        std::uint64_t stamp = 0;
        std::uint64_t views = 0;
        std::size_t active = 0;
        std::size_t tabs = 0;
        std::optional<lorv_core::base::Uuid> active_id;
    };
    DisplayedPass displayed_pass;
    // Sends a workspace's new name to its machine (empty: no name).
    std::function<void(App&, const WorkspaceId&, std::string)> send_workspace_rename;

    WindowId window_id() const { return window_; }
    // The tabs show in the sidebar: at the left, not folded, and some tabs.
    bool sidebar_shown(App& app) const;
    const LorvApp& app_state(App& app) const { return *state.read(app); }
    // Runs `f` on the window's `LorvApp`.
    template <class F>
    void with_state(App& app, F&& f) {
        state.update(app, [&](LorvApp& s, Context<LorvApp>& scx) { f(s, scx); });
    }

    // --- window toggles and title ---
    void toggle_sftp(Context<RootView>& cx);
    void show_ssh_forwards(Context<RootView>& cx);
    void toggle_left_panel(Context<RootView>& cx);
    void toggle_tab_sidebar(Context<RootView>& cx);
    // Shows the tabs at the left and gives the sidebar's search the keyboard.
    void search_tabs(Window& window, Context<RootView>& cx);
    void toggle_right_panel(Context<RootView>& cx);
    void set_right_panel_tab(RightPanelTab tab, Context<RootView>& cx);
    void toggle_scm_graph(Context<RootView>& cx);

    // --- keyboard regions (regions.cpp) ---
    // Shows that tab of the right panel and gives its first control the
    // keyboard (the panel itself while the tab has none yet).
    void show_right_panel_tab(RightPanelTab tab, Window& window, Context<RootView>& cx);
    // The keyboard to the next (previous) region shown, in the order pane,
    // sidebar, right panel, wrapping around.
    void cycle_region(bool forward, Window& window, Context<RootView>& cx);
    // Escape in the right panel: the keyboard back to the pane that had it.
    void leave_right_panel(Window& window, Context<RootView>& cx);
    void sync_window_title(Window& window, Context<RootView>& cx);

    // Duplicates the active tab; once the copy has landed, an original
    // whose session has ended closes.
    void reconnect_active_tab(Context<RootView>& cx);
    void settle_reconnects(Context<RootView>& cx);

    // --- document column (document.cpp) ---
    // The docked column's width in a window `window_width` wide; none when
    // the active tab's document is not docked (no document, the fill
    // layout, or too little room).
    // Reads what `prepare_document` gave the pane area this frame.
    std::optional<float> document_dock_px(float window_width, App& app) const;
    // Hands the pane area the active tab's document, its layout and what
    // else the window shows beside it; returns the document for the whole
    // pane area when it is not docked.
    std::optional<AnyElement> prepare_document(Window& window, Context<RootView>& cx);
    // The docked column's share of the width, for this window and the
    // configuration; the active tab docks its document.
    void set_document_ratio(float ratio, Context<RootView>& cx);
    // Flips the active tab between docking its document and filling the
    // window.
    void toggle_document_fill(Context<RootView>& cx);
    // The active tab's own choice: fill the window (true) or dock.
    void set_document_fill(bool fill, Context<RootView>& cx);
    // The column's handle let go (`preset` false) or double-clicked onto
    // the next preset.
    void commit_document_ratio(float ratio, bool preset, Context<RootView>& cx);
    // Whether the active tab's document fills the window: its own choice,
    // else `document_layout`; none without an active tab.
    std::optional<bool> document_fills(App& app) const;

    // --- SSH hosts in the settings (ssh_settings.cpp) ---
    // The settings' SSH page with the saved profile of that id in its host
    // form; without such a profile the page shows its form as it was.
    void open_ssh_profile_in_settings(const lorv_core::base::Uuid& id, Window& window, Context<RootView>& cx);
    // The SSH page with a new profile in the form, filled from a
    // [user@]host[:port] target (its host also names it); a target that
    // does not read leaves the new profile empty.
    void open_ssh_profile_new_from_target(std::string_view target, Window& window, Context<RootView>& cx);

    // --- tab-number hints (key_hints.cpp) ---
    // The shortcut modifier (Ctrl+Shift) held alone for 200 ms marks the
    // first nine tabs with the digit that selects them. Every modifier
    // change and every change of the window's activation advances the
    // generation, so a pending hint task of an earlier one does nothing.
    std::uint64_t hint_generation = 0;
    bool tab_hints_shown = false;
    void on_modifiers_changed(const lorv::ui::Modifiers& held, Context<RootView>& cx);
    void note_activation(bool active, Context<RootView>& cx);
    // Tells every pane of the window's tabs whether the link modifier is
    // held; a pane that knows the cell under the pointer re-evaluates the
    // link there at once.
    void set_link_modifier(bool held, Context<RootView>& cx);

    // --- palette ---
    void open_palette(Context<RootView>& cx);
    void close_palette(Context<RootView>& cx);

    // --- inline rename ---
    // A tab's box is small, to stand inside its chip or row; a screen reader
    // calls it `access_name`.
    Entity<lorv::kit::TextInput> rename_box(std::string initial, std::string access_name, Window& window, Context<RootView>& cx,
                                            lorv::kit::ComponentSize size = lorv::kit::ComponentSize::Medium);
    void start_rename(std::size_t tab, Window& window, Context<RootView>& cx);
    void start_workspace_rename(Window& window, Context<RootView>& cx);
    // A custom group's rename; any other key does nothing.
    void start_group_rename(const std::optional<lorv_app::window::model::GroupKey>& key, Window& window, Context<RootView>& cx);
    // Gives the focus back to the active tab and refreshes the title.
    void focus_active(Window& window, Context<RootView>& cx);

    // --- frame bookkeeping (the drops live in drops.cpp) ---
    void apply_pending_activation(Context<RootView>& cx);
    void stamp_active_tab(Context<RootView>& cx);
    void apply_drops(Window& window, Context<RootView>& cx);
    // While a tab is dragged: whether it hovers a pane of the active tab
    // (the strip then shows no reorder) and where it would land there.
    // True while a tab is dragged.
    bool track_tab_drag(Window& window, Context<RootView>& cx);
    // The landing of the tab dragged over the panes, in window pixels.
    std::optional<pane_tree::Quad> tab_landing;
    // While a pane of a tab of two or more is dragged over the tab bar:
    // records where it would become a tab and returns the bar marking it.
    std::optional<AnyElement> detach_marker(Window& window, Context<RootView>& cx);

private:
    AnyElement pane_element(Window& window, Context<RootView>& cx);
    AnyElement title_area(Window& window, Context<RootView>& cx);
    // Everything under the overlays: the title bar, the tab area, the panes, the right panel.
    AnyElement render_workspace(Window& window, Context<RootView>& cx);
    AnyElement right_panel(Window& window, Context<RootView>& cx);
    AnyElement rename_overlay(Context<RootView>& cx);
    // A rename that no part of the tab area shows is typed in the title bar.
    bool rename_in_title_bar(App& app) const;
    void blink_home_cursor(Context<RootView>& cx);

    WindowId window_;
    bool was_active_ = false;
    lorv::ui::Task hint_task_;
    std::vector<lorv::ui::Subscription> subscriptions_;
    lorv::ui::Task blink_;
    bool home_blinking_ = false;
};

// The document header's menu: "Dock beside terminal" or "Fill window" for
// the window's active tab, the one in force checked.
lorv::kit::PopupMenu document_header_menu(lorv::kit::PopupMenu menu, const lorv::ui::WeakEntity<RootView>& root,
                                          App& app);

// The root view of an open window; none for a window without one.
std::optional<Entity<RootView>> root_view_of(App& app, WindowId window);

// The window's configuration, or null before one is installed.
lorv_core::config::Config* config_of(App& app);
// Writes settings this window changed and saves them; a failed save keeps
// the values in memory.
template <class F>
void write_config(App& app, F&& f) {
    auto* c = config_of(app);
    if (!c) return;
    f(*c);
    c->save();
}
// The tabs show in the left sidebar (else on top).
bool tab_bar_is_left(App& app);

}  // namespace lorv_app::window::view
