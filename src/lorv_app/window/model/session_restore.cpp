// A window's first content: the tabs of a saved session, reattached to
// the panes the server still holds, or one first terminal.

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/window/model/lorv_app.hpp"

namespace lorv_app::window::model {

using namespace lorv::ui;

Entity<LorvApp> LorvApp::with_session_at(App& app, Window& window, std::optional<WorkspaceId> workspace,
                                         std::optional<Session> session, std::optional<std::string> cwd,
                                         std::optional<lorv_app::terminal::link::PaneWorkspace> remote) {
    const float size = [&] {
        if (const auto* c = app.try_global<lorv_app::config::Config>()) return c->font_size;
        return 14.0f;
    }();
    const WorkspaceId id = workspace.value_or(WorkspaceId::new_v4());
    auto root = app.new_entity<LorvApp>(
        [&](Context<LorvApp>& cx) { return LorvApp(cx, window.id(), id, std::move(remote), size); });
    root.update(app, [&](LorvApp& self, Context<LorvApp>& cx) { self.open_first_content(std::move(session), std::move(cwd), cx); });
    return root;
}

void LorvApp::open_first_content(std::optional<Session> session, std::optional<std::string> cwd,
                                 Context<LorvApp>& cx) {
    if (session) {
        // An empty session is a window waiting for its workspace's tree.
        restore_session(*session, cx);
    } else {
        new_tab_with_cwd(std::move(cwd), std::nullopt, cx);
    }
    focus_active(cx);
    if (!tabs.empty()) save_session(cx);
    cx.notify();
}

}  // namespace lorv_app::window::model
