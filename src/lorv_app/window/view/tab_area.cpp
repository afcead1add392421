/*
 * Builds the tab strip and the tab sidebar together and hands them out over two calls in a frame.
 * The strip's call parks the sidebar and the chrome on the root view, and the sidebar's call takes
 * the parked element instead of building again. What the tabs' menus ask of the window is deferred
 * and run against a weak root view. The places the tab area recorded are copied into the root's
 * drop records by a separate function.
 */
#include <optional>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_app/tab_strip/sidebar_view.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"

namespace lorv_app::window::view {

using namespace lorv::ui;

// The global is created on first use, so the lookup that follows finds it. The tab area is filled
// in whenever it is empty, which leaves one installed earlier in place.
Slots& Slots::of(App& app) {
    if (!app.has_global<Slots>()) app.set_global(Slots{});
    Slots& s = *app.try_global<Slots>();
    if (!s.tab_area) s.tab_area = lorv_app::window::view::tab_area;
    return s;
}

// Each place is stored with its tab or row index, because skipped entries would otherwise shift
// the rest: chip widths of 80, 0 and 90 give records for 0 and 2, not 0 and 1.
void record_tab_bounds(RootView& root, Window& window, App& app) {
    const tab_strip::AreaState& st = *tab_strip::area_state(window, app).read(app);
    // Both lists are emptied even when one part is hidden, so no drop can land on places from an
    // earlier layout.
    root.drops.tab_bounds->clear();
    root.drops.row_bounds->clear();
    // The tab area keeps the places of chips and rows it no longer draws;
    // only those of the part on screen count.
    const bool left = tab_bar_is_left(app);
    if (!left)
        for (std::size_t i = 0; i < st.tab_bounds.size(); ++i)
            if (st.tab_bounds[i].size.width > 0) root.drops.tab_bounds->push_back({i, st.tab_bounds[i]});
    if (root.sidebar_shown(app))
        for (std::size_t i = 0; i < st.row_bounds.size(); ++i)
            if (st.row_bounds[i]) root.drops.row_bounds->push_back({i, *st.row_bounds[i]});
}

namespace {

void open_ssh_settings(RootView& r, Window& w, Context<RootView>& cx) {
    if (auto& open = Services::of(cx.app()).open_settings_section) open(r, w, cx, SettingsPage::Ssh);
}

// A host reached over a pane's SSH hop, saved as a profile of its own.
void save_ssh_host(lorv_core::config::ssh_profile::SshProfile profile, App& app) {
    // Without a configuration there is nowhere to keep the profile, and it is dropped.
    if (!app.has_global<lorv_app::config::Config>()) return;
    app.update_global<lorv_app::config::Config>([&](lorv_app::config::Config& c, App&) {
        c.ssh_profiles.push_back(std::move(profile));
        c.save();
    });
}

}  // namespace

AnyElement tab_area(RootView& root, bool left, Window& window, Context<RootView>& cx) {
    App& app = cx.app();
    std::optional<tab_strip::TabArea> area;
    auto weak = cx.weak_entity();
    const WindowId wid = window.id();
    App* a = &app;
    // Later: the menu that asks is still being dispatched.
    const auto later = [weak, wid, a](auto f) {
        // The window is looked up again by its id when the deferred call runs, since it may have
        // closed by then; the weak handle does the same for the root view. Callbacks therefore
        // capture their arguments by value.
        a->defer([weak, wid, f](App& app) {
            Window* w = app.window(wid);
            if (!w) return;
            weak.update(app, [&](RootView& r, Context<RootView>& rcx) { f(r, *w, rcx); });
        });
    };
    auto window_ops = [later](tab_strip::AreaOps& ops) {
        ops.rename_tab = [later](std::size_t index) {
            later([index](RootView& r, Window& w, Context<RootView>& rcx) { r.start_rename(index, w, rcx); });
        };
        ops.rename_group = [later](std::optional<lorv_app::window::model::GroupKey> key) {
            later([key](RootView& r, Window& w, Context<RootView>& rcx) { r.start_group_rename(key, w, rcx); });
        };
        ops.add_ssh_host = [later] { later(open_ssh_settings); };
        ops.open_diff = [later](std::uint64_t host, std::string dir) {
            later([host, dir](RootView& r, Window& w, Context<RootView>& rcx) {
                if (auto& open = Services::of(rcx.app()).open_head_diff) open(r, w, rcx, host, dir);
            });
        };
        // The window keeps its own folded state beside the settings'.
        ops.hide_right_panel = [later] {
            // Toggles only a visible panel, so asking to hide it twice does not bring it back.
            later([](RootView& r, Window&, Context<RootView>& rcx) {
                if (r.right_panel_visible) r.toggle_right_panel(rcx);
            });
        };
        ops.toggle_sidebar = [later] {
            later([](RootView& r, Window&, Context<RootView>& rcx) { r.toggle_left_panel(rcx); });
        };
        ops.edit_host = [later](lorv_app::window::model::SshHostTarget target) {
            later([target](RootView& r, Window& w, Context<RootView>& rcx) {
                // A host not yet among the profiles is saved first, so it is in the configuration
                // when the settings page opens.
                if (!target.saved) save_ssh_host(target.profile, rcx.app());
                open_ssh_settings(r, w, rcx);
            });
        };
    };
    // The sidebar keeps room on the right for a docked document column.
    // The strip spans the column in the title area, so it keeps none.
    // The strip is drawn first each frame; the sidebar it built with it
    // waits for its place.
    if (left && root.sidebar_of_frame) {
        // Taken and cleared, so one built sidebar is placed once. The parked element can itself be
        // empty, as the strip's call stores it unchecked; an empty div then stands in.
        AnyElement sidebar = std::move(*root.sidebar_of_frame);
        root.sidebar_of_frame.reset();
        return sidebar ? std::move(sidebar) : AnyElement(div());
    }
    const float docked = tab_bar_is_left(app) ? root.document_dock_px(window.viewport_size().width, app).value_or(0.f) : 0.f;
    auto window_model = [docked, collapsed = root.sidebar_collapsed, &root](tab_strip::AreaModel& m) {
        m.document = docked;
        m.settings.sidebar_collapsed = collapsed;
        m.key_hints = root.tab_hints_shown;
        m.right_panel_visible = root.right_panel_visible;
        // The tab being renamed and its input go into the model together; with no rename under way
        // both keep the model's defaults.
        if (root.renaming) {
            m.renaming = root.renaming->tab_id;
            m.rename_input = root.renaming->input;
        }
    };
    // One-shot requests raised outside drawing. Each flag is cleared before it is acted on, so the
    // request is not repeated on the next frame.
    if (root.more_menu_pending) {
        root.more_menu_pending = false;
        tab_strip::open_more_menu(tab_strip::area_state(window, app), window, app);
    }
    if (root.search_tabs_pending) {
        root.search_tabs_pending = false;
        if (const auto* input = tab_strip::sidebar_search(tab_strip::area_state(window, app), app).read(app)) input->focus(window);
    }
    // `area` is filled inside the callback and read right after it, so it stays empty if the
    // callback does not run; the caller then gets an empty div.
    root.with_state(app, [&](LorvApp& s, Context<LorvApp>& scx) {
        area = tab_strip::tab_area(s, window, scx, window_ops, window_model);
    });
    if (!area) return AnyElement(div());
    // Reached when no strip was drawn first: the area is built for the sidebar alone, and its
    // strip and chrome are discarded.
    if (left) return area->sidebar ? std::move(area->sidebar) : AnyElement(div());
    // Replaced on each strip call, even by an empty sidebar, so one left from an earlier frame is
    // not shown.
    root.sidebar_of_frame = std::move(area->sidebar);
    if (area->chrome)
        root.chrome_of_frame = std::move(area->chrome);
    else
        root.chrome_of_frame.reset();
    return std::move(area->strip);
}

}  // namespace lorv_app::window::view
