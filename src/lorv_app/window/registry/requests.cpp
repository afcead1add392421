#include "lorv_app/window/registry/requests.hpp"

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/window/registry/open.hpp"

namespace lorv_app::window::registry {

namespace sync = lorv_app::layout_sync;
using namespace lorv::ui;

namespace {

// Updates the window showing `ws` and brings it forward; false when there
// is no such window any more.
template <class F>
bool in_window(App& app, const WorkspaceId& ws, F&& f) {
    for (const auto& e : WindowRegistry::entries(app)) {
        if (e.workspace != ws) continue;
        if (!e.app.update(app, std::forward<F>(f))) return false;
        if (Window* w = app.window(e.window)) w->activate_window();
        return true;
    }
    return false;
}

// Types the command into the active tab's pane once its shell is ready:
// only for a pane this request has just started.
void run_in_new_pane(LorvApp& window, const std::string& command) {
    if (lorv_app::window::model::Tab* tab = window.active_tab())
        if (auto slot = tab->focus_target()) window.apply_clone_follow_up(*slot, {command});
}

}  // namespace

void new_tab_running(LorvApp& window, const std::filesystem::path& dir, const std::string& command,
                     Context<LorvApp>& cx) {
    window.new_tab_with_cwd(dir.string(), std::nullopt, cx);
    run_in_new_pane(window, command);
}

void open_from_cli(App& app, const std::optional<std::filesystem::path>& path) {
    const auto target = path ? WindowRegistry::most_recent_local(app) : WindowRegistry::most_recent(app);
    if (!target) return open_for_launch(app, path);
    in_window(app, *target, [&](LorvApp& s, Context<LorvApp>& cx) {
        if (path) s.new_tab_with_cwd(path->string(), std::nullopt, cx);
    });
}

void run_local_command(App& app, const std::filesystem::path& dir, const std::string& command) {
    std::optional<RestoreTarget> launched;
    auto target = WindowRegistry::most_recent_local(app);
    if (!target) {
        launched = restore_target(app, dir);
        if (!launched) {
            // A new workspace: its first pane starts in `dir` for this command.
            open_at(app, std::nullopt, dir);
            if (auto fresh = WindowRegistry::most_recent_local(app))
                in_window(app, *fresh, [&](LorvApp& s, Context<LorvApp>&) { run_in_new_pane(s, command); });
            return;
        }
        open_at(app, launched->workspace, std::nullopt);
        target = WindowRegistry::most_recent_local(app);
    }
    if (target) {
        // A workspace still being pulled runs the command once it is there.
        if (sync::park_command_while_pulling(app, *target, dir, command))
            activate(app, *target);
        else
            in_window(app, *target, [&](LorvApp& s, Context<LorvApp>& cx) { new_tab_running(s, dir, command, cx); });
    }
    if (launched) announce_detached_at_launch(app, launched);
}

}  // namespace lorv_app::window::registry
