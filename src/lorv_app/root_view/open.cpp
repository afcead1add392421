#include "lorv_app/root_view/open.hpp"

#include "lorv_app/core/app_config.hpp"
#include "lorv_app/core/session/workspace_store.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/root_view/root_view.hpp"
#include "lorv_app/startup/seams.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::root_view {

using namespace lorv::ui;

WindowId open_root_window(App& app, const OpenOptions& options) {
    WindowOptions o;
    o.title = "lorv";
    o.app_id = "lorv";
    o.client_side_title = true;
    if (options.frame) {
        o.origin = options.frame->origin;
        o.size = options.frame->size;
    }
    o.minimum_size = options.minimum_size;
    o.maximized = options.maximized;
    o.fullscreen = options.fullscreen;
    const auto* config = config_of(app);
    const float font_size = config ? config->font_size : 14.f;
    auto id = app.open_window(o, [&](Window& window, App& a) {
        const WorkspaceId ws = core::session::WorkspaceStore::claim(a, options.workspace);
        auto state = a.new_entity<LorvApp>(
            [&](Context<LorvApp>& cx) { return LorvApp(cx, window.id(), ws, std::nullopt, font_size); });
        auto root = a.new_entity<RootView>([&](Context<RootView>& cx) { return RootView(cx, window.id(), state); });
        if (options.workspace) {
            // A stored workspace: its tabs come from its tree.
            state.update(a, [&](LorvApp& s, Context<LorvApp>& cx) { s.adopt_workspace(ws, window::Session{}, cx); });
        }
        if (options.workspace && !options.cwd) {
            window.focus(state.read(a)->focus_handle);
        } else if (options.first_tab) {
            std::optional<std::string> cwd;
            if (options.cwd) cwd = options.cwd->string();
            state.update(a, [&](LorvApp& s, Context<LorvApp>& cx) { s.new_tab_with_cwd(cwd, std::nullopt, cx); });
        } else {
            window.focus(state.read(a)->focus_handle);
        }
        return AnyView(lorv::kit::Root::make(a, AnyView(root)));
    });
    if (options.workspace) layout_sync::hydrate_with(app, *options.workspace, false, {});
    // The window's background (opacity, transparency) follows the theme.
    if (Window* w = app.window(id)) startup::Seams::of(app).looks.apply_theme_to(w, app);
    return id;
}

}  // namespace lorv_app::root_view
