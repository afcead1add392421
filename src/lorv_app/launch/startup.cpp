#include "lorv_app/launch/startup.hpp"

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/agents/fork.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/diff/overlay.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/scm/actions.hpp"
#include "lorv_app/scm/path.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_app/right_panel/panel_view.hpp"
#include "lorv_app/config/config_reload.hpp"
#include "lorv_app/launch/local_link.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/launch/url_open.hpp"
#include "lorv_app/palette/search.hpp"
#include "lorv_app/palette/window_side.hpp"
#include "lorv_app/switcher/switcher.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/theme/follow_system.hpp"
#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_text/embedded_fonts.hpp"
#include "lorv_text/text_system.hpp"

namespace lorv_app::launch {

namespace {

using lorv::ui::App;

void register_fonts(App& app) {
    for (const auto& font : lorv::text::embedded_terminal_fonts())
        app.text_system().register_static_font_deferred(font.family, font.data);
}

void init_keymap(App& app) {
    auto& seams = lorv_app::hooks::Seams::of(app);
    if (!app.has_global<BaseBindings>()) app.set_global(BaseBindings{app.keymap().bindings()});
    seams.keymap.rebuild(app);
    // The shells run in the server's own process and outlive the quit.
    app.on_action<lorv_app::actions::Quit>([](const lorv_app::actions::Quit&, App& a) { a.quit(); });
    app.on_action<lorv_app::actions::NewWindow>(
        [](const lorv_app::actions::NewWindow&, App& a) { lorv_app::hooks::Seams::of(a).windows.new_window(a, std::nullopt); });
}

// The window's hooks that live above the root view.
void install_window_hooks(App& app) {
    lorv_app::palette::install_palette(app);
    lorv_app::switcher::install_switcher(app, lorv_app::palette::fuzzy_score);
    namespace view = lorv_app::window::view;
    using lorv_app::window::model::LorvApp;
    auto& services = view::Services::of(app);
    if (!services.set_font_size)
        services.set_font_size = [](view::RootView& r, lorv::ui::Window&, lorv::ui::Context<view::RootView>& cx, float size) {
            r.with_state(cx.app(), [size](LorvApp& s, lorv::ui::Context<LorvApp>& scx) { s.set_font_size(size, scx); });
        };
}

}  // namespace

void start_interface(App& app, HandOver h) {
    app.begin_update();
    auto& seams = lorv_app::hooks::Seams::of(app);
    // 1. URLs handed over before the loop started wait in the queue.
    open_urls_loop(app, h.urls);
    // 2-4. The widget kit and the terminal fonts.
    lorv::kit::init(app);
    register_fonts(app);
    // 6-10. Language, configuration, appearance, workspace store.
    seams.looks.set_language(app, lorv_app::config::language_index(h.gui_language));
    app.set_global(lorv_app::config::Config(std::move(h.config)));
    lorv_app::theme::follow_system_appearance(app);
    lorv_app::workspaces::WorkspaceStore::install(app, lorv_core::config::session::WindowViews::load());
    // Workspace names come from the machines' mirrored trees.
    lorv_app::workspaces::WorkspaceStore::set_display_hints(app, lorv_app::layout_sync::display_hint);
    // 11-13. Themes, then their and the configuration's hot reload.
    seams.looks.load_theme_registry(app);
    seams.looks.apply_theme(app);
    lorv_app::config::spawn_config_watcher(app);
    // 14-15. Update check; hook entries that name an older executable.
    seams.updates.spawn_check(app);
    app.spawn_background<int>(
           [] {
               lorv_core::agents::agent_hooks::refresh_hooks_at_launch();
               return 0;
           },
           [](int, App&) {})
        .detach();
    // Source control, and the diff overlay reading its counters and ages.
    scm::install(app);
    diff::install(app, {scm::scm_epoch, scm::relative_time, scm::on_invalidate});
    scm::tab::set_diff_link(app, {diff::open_diff_overlay, [](const window::model::LorvApp& s) -> std::optional<scm::tab::DiffShown> {
                                      const auto* d = diff::overlay_of(s);
                                      if (!d) return std::nullopt;
                                      return scm::tab::DiffShown{d->host, d->repo, d->source, d->focus_file};
                                  }});
    // 16-19. Key map, menu bar, server events, the local control link.
    init_keymap(app);
    install_window_hooks(app);
    seams.looks.set_menus(app);
    // The settings overlay, and the reapply of every configuration change.
    lorv_app::settings::install(app);
    lorv_app::agents::install(app);
    seams.remote.install_event_observer(app);
    install_local_link(app, h.urls);
    // The file tree colours its rows from the source control's statuses.
    // Its watch tells the source control of changed working-tree files.
    right_panel::install(app, {[](App& a, std::uint64_t host, const std::string& root) {
                                   const auto* index = scm::data(a).indexes.get(scm::HostId{host}, root);
                                   return index ? *index : nullptr;
                               },
                               [](App& a, std::uint64_t host, const std::string& root) {
                                   scm::scm_invalidate(a, scm::HostId{host}, root);
                               }});
    // 20. The first window. A URL handed to a new process goes to the URL
    // task; a folder opens as the window's starting directory.
    std::optional<std::filesystem::path> start_dir;
    if (h.open_path && is_openable_url(*h.open_path))
        h.urls->push({*h.open_path});
    else if (h.open_path)
        start_dir = *h.open_path;
    seams.windows.open_at_launch(app, start_dir);
    // 21. A configuration that could not be loaded.
    if (h.load_outcome == lorv_app::config::ConfigLoadOutcome::ParseFailed || h.load_outcome == lorv_app::config::ConfigLoadOutcome::ReadFailed)
        lorv_app::config::notify_config_load_failed(app, h.load_outcome, true);
    app.end_update();
}

void reopen(App& app) { lorv_app::hooks::Seams::of(app).windows.reopen(app); }

}  // namespace lorv_app::launch
