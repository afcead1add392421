#include "lorv_app/startup/seams.hpp"

#include "lorv_core/base/log.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::startup {

namespace {

namespace log = lorv_core::base::log;
using namespace lorv::ui;
constexpr std::string_view kLog = "lorv_app";

// The window the interface shows until the root view of a workspace exists:
// the theme's background and nothing else.
struct EmptyWindow {
    AnyElement render(Window&, Context<EmptyWindow>& cx) {
        return div().size_full().bg(lorv::kit::Theme::of(cx.app()).color(lorv::kit::Slot::Background));
    }
};

void open_empty_window(App& app) {
    WindowOptions options;
    options.title = "lorv";
    options.app_id = "lorv";
    auto view = app.new_entity<EmptyWindow>([](Context<EmptyWindow>&) { return EmptyWindow{}; });
    app.open_window(options, [view](Window&, App&) { return AnyView(view); });
}

void front_window(App& app) {
    auto ids = app.window_ids();
    if (ids.empty()) return open_empty_window(app);
    if (auto* w = app.window(ids.back())) w->platform_window().activate();
}

Windows default_windows() {
    Windows w;
    w.open_at_launch = [](App& app, const std::optional<std::filesystem::path>&) { open_empty_window(app); };
    w.reopen = front_window;
    w.open_from_cli = [](App& app, const std::optional<std::filesystem::path>&) { front_window(app); };
    w.run_local_command = [](App& app, const std::optional<std::filesystem::path>&, const std::string& command) {
        log::info(kLog, "no terminal window can run {} yet", command);
        front_window(app);
    };
    w.quick_connect = [](App& app, const lorv_core::config::ssh_profile::QuickConnect& qc) {
        log::info(kLog, "no terminal window can connect to {} yet", qc.host);
        front_window(app);
    };
    w.new_window = open_empty_window;
    w.notify = [](App& app, const std::string& text) {
        if (app.window_ids().empty()) return false;
        log::warn(kLog, "{}", text);
        return true;
    };
    w.refresh_after_reload = [](App&) {};
    return w;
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
    fill(s.looks.set_language, std::function<void(App&, int)>([](App&, int) {}));
    fill(s.looks.message, std::function<std::string(App&, int)>([](App&, int) { return std::string(); }));
    fill(s.looks.load_theme_registry, nothing);
    fill(s.looks.apply_theme, nothing);
    fill(s.looks.set_menus, nothing);
    fill(s.keymap.rebuild, nothing);
    fill(s.keymap.binding_settings, std::function<std::string(App&)>([](App&) { return std::string(); }));
    fill(s.remote.install_event_observer, nothing);
    fill(s.updates.spawn_check, nothing);
    return s;
}

}  // namespace lorv_app::startup
