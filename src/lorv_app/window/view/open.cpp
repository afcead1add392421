#include "lorv_app/window/view/open.hpp"

#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::window::view {

using namespace lorv::ui;

WindowOptions root_window_options(const OpenOptions& options) {
    WindowOptions o;
    o.title = "lorv";
    o.app_id = "lorv";
    o.client_side_title = true;
    // The theme always gives the window an alpha channel (its opacity can
    // change at any time). Asked for now, the native window is made with
    // it; asked for after showing, it would be made again, a second window
    // flashing up in the first one's place.
    o.background = WindowBackground::Transparent;
    if (options.frame) {
        o.origin = options.frame->origin;
        o.size = options.frame->size;
    }
    o.minimum_size = options.minimum_size;
    o.maximized = options.maximized;
    o.fullscreen = options.fullscreen;
    return o;
}

WindowId open_root_window(App& app, const OpenOptions& options) {
    auto id = app.open_window(root_window_options(options), [&](Window& window, App& a) {
        std::optional<std::string> cwd;
        if (options.cwd) cwd = options.cwd->string();
        // Fresh with a first terminal, or waiting for the workspace's tabs
        // from its machine's tree.
        auto state = LorvApp::for_workspace_at(a, window, options.workspace, std::move(cwd));
        auto root = a.new_entity<RootView>([&](Context<RootView>& cx) { return RootView(cx, window.id(), state); });
        return AnyView(lorv::kit::Root::make(a, AnyView(root)));
    });
    // The window's background (opacity, transparency) follows the theme.
    if (Window* w = app.window(id)) lorv_app::hooks::Seams::of(app).looks.apply_theme_to(w, app);
    return id;
}

}  // namespace lorv_app::window::view
