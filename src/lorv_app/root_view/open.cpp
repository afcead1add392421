/*
 * Opens the application's windows and remembers their root views in opening order, so that a later
 * request for a tab can go to the newest one still alive. The callback given to open_window claims
 * a workspace, makes the LorvApp state, then the RootView over it, and records that view before
 * the first tab is made.
 */
#include "lorv_app/root_view/open.hpp"

#include "lorv_app/core/app_config.hpp"
#include "lorv_app/core/session/workspace_store.hpp"
#include "lorv_app/root_view/root_view.hpp"
#include "lorv_app/startup/seams.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::root_view {

using namespace lorv::ui;

namespace {
// The root views of the open windows, oldest first.
struct RootViews {
    // Weak handles, so this list does not keep a closed window's view alive; dead ones stay until
    // new_tab_in_latest_window sweeps them out.
    std::vector<WeakEntity<RootView>> views;
};
}  // namespace

WindowId open_root_window(App& app, const OpenOptions& options) {
    WindowOptions o;
    o.title = "lorv";
    o.app_id = "lorv";
    o.client_side_title = true;
    const auto* config = config_of(app);
    const float font_size = config ? config->font_size : 14.f;
    auto id = app.open_window(o, [&](Window& window, App& a) {
        const WorkspaceId ws = core::session::WorkspaceStore::claim(a, std::nullopt);
        auto state = a.new_entity<LorvApp>(
            [&](Context<LorvApp>& cx) { return LorvApp(cx, window.id(), ws, std::nullopt, font_size); });
        auto root = a.new_entity<RootView>([&](Context<RootView>& cx) { return RootView(cx, window.id(), state); });
        if (!a.has_global<RootViews>()) a.set_global(RootViews{});
        a.try_global<RootViews>()->views.push_back(root.downgrade());
        if (options.first_tab) {
            std::optional<std::string> cwd;
            if (options.cwd) cwd = options.cwd->string();
            state.update(a, [&](LorvApp& s, Context<LorvApp>& cx) { s.new_tab_with_cwd(cwd, std::nullopt, cx); });
        } else {
            // Without a first tab there is no pane to take the keyboard, so the state's own handle
            // gets the focus.
            window.focus(state.read(a)->focus_handle);
        }
        return AnyView(lorv::kit::Root::make(a, AnyView(root)));
    });
    // The window's background (opacity, transparency) follows the theme.
    if (Window* w = app.window(id)) startup::Seams::of(app).looks.apply_theme_to(w, app);
    return id;
}

bool new_tab_in_latest_window(App& app, const std::filesystem::path& cwd) {
    auto* roots = app.try_global<RootViews>();
    if (!roots) return false;
    // Sweeping first makes back() the newest living view: with A, B and C opened and C closed, the
    // tab goes to B.
    std::erase_if(roots->views, [](const WeakEntity<RootView>& v) { return !v.upgrade(); });
    if (roots->views.empty()) return false;
    return roots->views.back().update(app, [&](RootView& r, Context<RootView>& cx) {
        r.with_state(cx.app(), [&](LorvApp& s, Context<LorvApp>& scx) { s.new_tab_with_cwd(cwd.string(), std::nullopt, scx); });
        if (Window* w = cx.app().window(r.window_id())) w->activate_window();
    });
}

}  // namespace lorv_app::root_view
