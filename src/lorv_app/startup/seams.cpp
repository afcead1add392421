#include "lorv_app/startup/seams.hpp"

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/root_view/open.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/menus.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::startup {

namespace {

namespace log = lorv_core::base::log;
using namespace lorv::ui;
constexpr std::string_view kLog = "lorv_app";

void open_pane_window(App& app, const std::optional<std::filesystem::path>& cwd) {
    lorv_app::root_view::open_root_window(app, {.cwd = cwd});
}

// A new workspace's window, with one tab in the home folder.
void open_home_window(App& app) { lorv_app::root_view::open_root_window(app, {}); }

void front_window(App& app) {
    auto ids = app.window_ids();
    if (ids.empty()) return open_home_window(app);
    if (auto* w = app.window(ids.back())) w->platform_window().activate();
}

Windows default_windows() {
    Windows w;
    w.open_at_launch = open_pane_window;
    w.reopen = front_window;
    w.open_from_cli = [](App& app, const std::optional<std::filesystem::path>& path) {
        if (!path) return front_window(app);
        if (!lorv_app::root_view::new_tab_in_latest_window(app, *path)) open_pane_window(app, path);
    };
    w.run_local_command = [](App& app, const std::optional<std::filesystem::path>&, const std::string& command) {
        log::info(kLog, "no terminal window can run {} yet", command);
        front_window(app);
    };
    w.quick_connect = [](App& app, const lorv_core::config::ssh_profile::QuickConnect& qc) {
        log::info(kLog, "no terminal window can connect to {} yet", qc.host);
        front_window(app);
    };
    w.new_window = open_home_window;
    w.notify = [](App& app, const std::string& text) {
        if (app.window_ids().empty()) return false;
        log::warn(kLog, "{}", text);
        return true;
    };
    w.refresh_after_reload = [](App&) {};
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

template <class F>
void fill(F& hook, F fallback) {
    if (!hook) hook = std::move(fallback);
}

}  // namespace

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
    fill(s.keymap.rebuild, nothing);
    fill(s.keymap.binding_settings, std::function<std::string(App&)>([](App&) { return std::string(); }));
    fill(s.remote.install_event_observer, nothing);
    fill(s.updates.spawn_check, nothing);
    return s;
}

}  // namespace lorv_app::startup
