/*
 * Fills the table of hooks through which other code reaches windows, tray, looks, key map, server
 * links, updates and source control. Seams::of keeps one table as an application global and on
 * each call gives the still empty hooks their defaults, so a hook set earlier by someone else
 * stays. The defaults are plain functions or small lambdas that adapt a signature, and they look
 * up windows, configuration and link hooks when they are called, not when the table is filled.
 */
#include "lorv_app/hooks/seams.hpp"

#include <cstdlib>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/launch/local_link.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/servers/layout_saving.hpp"
#include "lorv_app/servers/drain.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_app/tray/tray.hpp"
#include "lorv_app/launch/keymap.hpp"
#include "lorv_app/right_panel/file_tree/reveal.hpp"
#include "lorv_app/actions/overrides.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/window/registry/open.hpp"
#include "lorv_app/window/registry/requests.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/actions/menus.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_app/update/hooks.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::hooks {

namespace {

namespace log = lorv_core::base::log;
using namespace lorv::ui;
constexpr std::string_view kLog = "lorv_app::launch";

// Builds a fresh table on each call; nothing in it captures state, so the copies are
// interchangeable.
Windows default_windows() {
    namespace windows = lorv_app::window::registry;
    Windows w;
    w.open_at_launch = lorv_app::window::registry::open_for_launch;
    w.reopen = lorv_app::window::registry::reopen;
    w.open_from_cli = lorv_app::window::registry::open_from_cli;
    w.run_local_command = [](App& app, const std::optional<std::filesystem::path>& cwd, const std::string& command) {
        // HOME is read at the time of the call; without a given folder and without HOME the
        // command starts in "/".
        const char* home = std::getenv("HOME");
        lorv_app::window::registry::run_local_command(app, cwd.value_or(home ? home : "/"), command);
    };
    // An ssh:// URL opens its tab in the most recent window, a window
    // opened for it when none is.
    w.quick_connect = [](App& app, const lorv_core::config::ssh_profile::QuickConnect& qc) {
        using lorv_app::window::model::WindowRegistry;
        if (!WindowRegistry::most_recent(app)) lorv_app::window::registry::reopen(app);
        // Asked again after reopen, since the window to use may have just been opened. It can
        // still be empty, and then the loop matches nothing and the log line below is reached.
        const auto ws = WindowRegistry::most_recent(app);
        for (const auto& e : WindowRegistry::entries(app))
            if (ws && e.workspace == *ws) {
                // The tab is opened inside update(), which supplies the window's model and the
                // context that quick_connect needs.
                e.app.update(app, [&](lorv_app::window::model::LorvApp& s, Context<lorv_app::window::model::LorvApp>& cx) {
                    s.quick_connect(qc, cx);
                });
                return;
            }
        log::info(kLog, "no window could be opened to connect to {}", qc.host);
    };
    w.new_window = [](App& app, const std::optional<std::filesystem::path>& dir) {
        lorv_app::window::registry::open_at(app, std::nullopt, dir);
    };
    // Gives false when there is no recent workspace or no window shows it, so the caller can tell
    // that the text reached nobody. The text is logged only when it is also shown.
    w.notify = [](App& app, const std::string& text) {
        auto ws = lorv_app::window::model::WindowRegistry::most_recent(app);
        auto id = ws ? lorv_app::window::model::WindowRegistry::window_for(app, *ws) : std::nullopt;
        Window* window = id ? app.window(*id) : nullptr;
        if (!window) return false;
        log::warn(kLog, "{}", text);
        lorv::kit::push_notification(*window, app, text);
        return true;
    };
    // nullopt names no single language or window here; the call is passed on to the registry as it
    // is.
    w.refresh_after_reload = [](App& app) { lorv_app::window::model::WindowRegistry::refresh_locale(app, std::nullopt); };
    w.window_title = lorv_app::layout_sync::window_title_for;
    w.reveal_in_files = lorv_app::right_panel::file_tree::reveal_from_pane;
    return w;
}

// The message catalogue, the theme registry and the menus.
Looks theme_looks() {
    namespace theme = lorv_app::theme;
    namespace i18n = lorv_app::i18n;
    Looks l;
    l.set_language = [](App& app, int language) {
        // The language changes first, because the Close label on the next line is looked up in the
        // active catalogue. The label is stored as a global text, so without setting it again
        // notifications would keep the former language.
        i18n::set_active_language(static_cast<std::size_t>(language));
        app.set_global(lorv::kit::NotificationTexts{std::string(i18n::t(i18n::msg::Close))});
    };
    // The id is cast without a range check, so callers must pass the number of an existing
    // L10nKey.
    l.message = [](App&, int id) { return std::string(i18n::t(static_cast<i18n::L10nKey>(id))); };
    l.load_theme_registry = theme::load_registry;
    l.apply_theme = theme::apply_theme_to_all;
    l.apply_theme_to = theme::apply_theme;
    l.set_menus = lorv_app::actions::set_menus;
    return l;
}

// A hook that already holds a target is left alone. F is deduced from both arguments and must come
// out the same, which is why plain functions and lambdas are wrapped in the hook's exact
// std::function type below.
template <class F>
void fill(F& hook, F fallback) {
    if (!hook) hook = std::move(fallback);
}

}  // namespace

// A hook that is cleared gets its default back at the next call. To replace a default, assign to
// the field of the returned reference; later calls keep the assigned target.
lorv_app::hooks::Seams& lorv_app::hooks::Seams::of(App& app) {
    if (!app.has_global<lorv_app::hooks::Seams>()) app.set_global(lorv_app::hooks::Seams{});
    // The pointer can be dereferenced because the line above has just made sure that the global
    // exists.
    lorv_app::hooks::Seams& s = *app.try_global<lorv_app::hooks::Seams>();
    // The defaults are built on each call, even when all hooks are set, and those not needed are
    // dropped.
    Windows w = default_windows();
    fill(s.windows.open_at_launch, w.open_at_launch);
    fill(s.windows.reopen, w.reopen);
    fill(s.windows.open_from_cli, w.open_from_cli);
    fill(s.windows.run_local_command, w.run_local_command);
    fill(s.windows.quick_connect, w.quick_connect);
    fill(s.windows.new_window, w.new_window);
    fill(s.windows.notify, w.notify);
    fill(s.windows.refresh_after_reload, w.refresh_after_reload);
    fill(s.windows.window_title, w.window_title);
    fill(s.windows.reveal_in_files, w.reveal_in_files);
    fill(s.tray.start, std::function<void(App&)>(lorv_app::tray::init));
    fill(s.tray.last_window_closed, std::function<void(App&)>(lorv_app::tray::last_window_closed));
    std::function<void(App&)> nothing = [](App&) {};
    Looks l = theme_looks();
    fill(s.looks.set_language, l.set_language);
    fill(s.looks.message, l.message);
    fill(s.looks.load_theme_registry, l.load_theme_registry);
    fill(s.looks.apply_theme, l.apply_theme);
    fill(s.looks.apply_theme_to, l.apply_theme_to);
    fill(s.looks.set_menus, l.set_menus);
    fill(s.keymap.rebuild, std::function<void(App&)>(lorv_app::launch::rebuild_keymap));
    fill(s.keymap.binding_settings, std::function<std::string(App&)>(lorv_app::launch::keybinding_config));
    // The configuration is read at each call, so a reload shows in the next answer. Before a
    // Config global exists the overrides are empty, and the result follows from the default
    // bindings alone.
    fill(s.keymap.extra_keystrokes, std::function<std::vector<std::pair<std::string, std::string>>(App&)>([](App& a) {
             const auto* c = a.try_global<lorv_app::config::Config>();
             return lorv_app::launch::extra_keystrokes(
                 lorv_app::actions::effective_bindings(c ? c->keybindings : lorv_app::actions::Overrides{}));
         }));
    // The lambda only drops the App argument, which install_event_observer does not take.
    fill(s.remote.install_event_observer,
         std::function<void(App&)>([](App&) { lorv_app::servers::install_event_observer(); }));
    fill(s.remote.drop_local_link, std::function<void(App&)>(lorv_app::launch::drop_local_link));
    fill(s.remote.drop_server_link, std::function<void(App&, lorv_core::config::HostId)>(
                                        [](App& app, lorv_core::config::HostId host) {
                                            // LinkHooks is looked up when the link is dropped, so
                                            // a drop_link installed after this table was filled is
                                            // the one used.
                                            lorv_app::servers::LinkHooks::of(app).drop_link(app, host);
                                        }));
    fill(s.remote.layout_sent, std::function<void(App&, lorv_core::config::HostId)>(
                                   [](App& app, lorv_core::config::HostId host) {
                                       // Only a layout sent to this computer's server starts the
                                       // check; for a remote host the hook does nothing.
                                       if (host.is_local()) lorv_app::servers::check_layout_saving_soon(app);
                                   }));
    fill(s.updates.spawn_check, std::function<void(App&)>(lorv_app::update::start));
    fill(s.git.pane_read_repository,
         std::function<void(App&, lorv_core::config::HostId, const std::filesystem::path&)>(lorv_app::scm::scm_invalidate));
    return s;
}

}  // namespace lorv_app::hooks
