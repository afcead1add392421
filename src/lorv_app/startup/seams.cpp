/*
 * Gives the app one shared table of hooks, kept as a global, through which other code opens
 * windows, applies looks, rebuilds keys and starts update checks. Seams::of creates the table on
 * first use, then puts a default into each listed hook that is still empty, and hands back the
 * table itself. A hook that was set beforehand, or is set later through the returned reference,
 * therefore wins over its default. The defaults are built in two helpers, one for windows and one
 * for looks, with the rest given in place.
 */
#include "lorv_app/startup/seams.hpp"

#include <cstdlib>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/startup/keymap.hpp"
#include "lorv_app/windows/open.hpp"
#include "lorv_app/windows/requests.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/menus.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_app/update/hooks.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::startup {

namespace {

namespace log = lorv_core::base::log;
using namespace lorv::ui;
constexpr std::string_view kLog = "lorv_app";

Windows default_windows() {
    namespace windows = lorv_app::windows;
    Windows w;
    w.open_at_launch = windows::open_for_launch;
    w.reopen = windows::reopen;
    w.open_from_cli = windows::open_from_cli;
    // The given directory wins; without one the command starts in HOME, and in "/" when HOME is
    // not set.
    w.run_local_command = [](App& app, const std::optional<std::filesystem::path>& cwd, const std::string& command) {
        const char* home = std::getenv("HOME");
        windows::run_local_command(app, cwd.value_or(home ? home : "/"), command);
    };
    w.quick_connect = [](App& app, const lorv_core::config::ssh_profile::QuickConnect& qc) {
        log::info(kLog, "no terminal window can connect to {} yet", qc.host);
        windows::reopen(app);
    };
    w.new_window = [](App& app) { windows::open_at(app, std::nullopt, std::nullopt); };
    // The text goes to the window of the most recent workspace. With no such window it returns
    // false before logging, so the caller knows that nothing was shown.
    w.notify = [](App& app, const std::string& text) {
        auto ws = windows::WindowRegistry::most_recent(app);
        auto id = ws ? windows::WindowRegistry::window_for(app, *ws) : std::nullopt;
        Window* window = id ? app.window(*id) : nullptr;
        if (!window) return false;
        log::warn(kLog, "{}", text);
        lorv::kit::push_notification(*window, app, text);
        return true;
    };
    w.refresh_after_reload = [](App& app) { windows::WindowRegistry::refresh_locale(app, std::nullopt); };
    return w;
}

// The message catalogue, the theme registry and the menus.
Looks theme_looks() {
    namespace theme = lorv_app::ui::theme;
    namespace i18n = lorv_app::ui::i18n;
    Looks l;
    l.set_language = [](App&, int language) { i18n::set_active_language(static_cast<std::size_t>(language)); };
    l.message = [](App&, int id) { return std::string(i18n::t(static_cast<i18n::L10nKey>(id))); };
    l.load_theme_registry = theme::load_registry;
    l.apply_theme = theme::apply_theme_to_all;
    l.apply_theme_to = theme::apply_theme;
    l.set_menus = theme::set_menus;
    return l;
}

// Both arguments must deduce the same F, which is why bare functions and lambdas are wrapped in
// std::function where this is called.
template <class F>
void fill(F& hook, F fallback) {
    if (!hook) hook = std::move(fallback);
}

}  // namespace

// The defaults are rebuilt and offered on each call, so a hook emptied after the first call gets
// its default back on the next one.
Seams& Seams::of(App& app) {
    if (!app.has_global<Seams>()) app.set_global(Seams{});
    Seams& s = *app.try_global<Seams>();
    Windows w = default_windows();
    fill(s.windows.open_at_launch, w.open_at_launch);
    fill(s.windows.reopen, w.reopen);
    fill(s.windows.open_from_cli, w.open_from_cli);
    fill(s.windows.run_local_command, w.run_local_command);
    fill(s.windows.quick_connect, w.quick_connect);
    fill(s.windows.new_window, w.new_window);
    fill(s.windows.notify, w.notify);
    fill(s.windows.refresh_after_reload, w.refresh_after_reload);
    std::function<void(App&)> nothing = [](App&) {};
    Looks l = theme_looks();
    fill(s.looks.set_language, l.set_language);
    fill(s.looks.message, l.message);
    fill(s.looks.load_theme_registry, l.load_theme_registry);
    fill(s.looks.apply_theme, l.apply_theme);
    fill(s.looks.apply_theme_to, l.apply_theme_to);
    fill(s.looks.set_menus, l.set_menus);
    fill(s.keymap.rebuild, std::function<void(App&)>(rebuild_keymap));
    fill(s.keymap.binding_settings, std::function<std::string(App&)>([](App&) { return std::string(); }));
    fill(s.remote.install_event_observer, nothing);
    fill(s.updates.spawn_check, std::function<void(App&)>(lorv_app::update::start));
    return s;
}

}  // namespace lorv_app::startup
