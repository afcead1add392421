#include "lorv_app/window/registry/open.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/window/view/open.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/config/window_state.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::window::registry {

namespace log = lorv_core::base::log;
namespace i18n = lorv_app::i18n;
using lorv_app::workspaces::WorkspaceStore;
using lorv_core::config::StartupMode;
using namespace lorv::ui;

namespace {

constexpr std::string_view kOpenLog = "lorv_app::window::registry";
namespace msg = lorv_app::i18n::msg;

Bounds centred(const Bounds& display, Size size) {
    return {{display.origin.x + std::floor((display.size.width - size.width) / 2),
             display.origin.y + std::floor((display.size.height - size.height) / 2)},
            size};
}

float overlap_area(const Bounds& a, const Bounds& d) {
    const float w = std::min(a.origin.x + a.size.width, d.origin.x + d.size.width) - std::max(a.origin.x, d.origin.x);
    const float h = std::min(a.origin.y + a.size.height, d.origin.y + d.size.height) - std::max(a.origin.y, d.origin.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// The display `frame` overlaps most, none when it lies off every one.
const Bounds* display_under(const Bounds& frame, const std::vector<Bounds>& displays) {
    const Bounds* best = nullptr;
    float best_area = 0;
    for (const auto& d : displays)
        if (const float a = overlap_area(frame, d); a > best_area) {
            best = &d;
            best_area = a;
        }
    return best;
}

// `frame` moved, and shrunk where it is larger, to lie wholly on `display`,
// so its title bar can always be reached.
Bounds fitted_onto(const Bounds& frame, const Bounds& display) {
    const Size size{std::min(frame.size.width, display.size.width), std::min(frame.size.height, display.size.height)};
    const Point origin{std::clamp(frame.origin.x, display.origin.x, display.origin.x + display.size.width - size.width),
                       std::clamp(frame.origin.y, display.origin.y, display.origin.y + display.size.height - size.height)};
    return {origin, size};
}

Size default_size(const Bounds& display) {
    return {std::min(kDefaultWindowSize.width, std::floor(display.size.width * kWorkAreaShare)),
            std::min(kDefaultWindowSize.height, std::floor(display.size.height * kWorkAreaShare))};
}

std::optional<Bounds> saved_frame(App& app, const std::optional<WorkspaceId>& ws) {
    auto bounds_of = [](const lorv_core::config::window_state::WindowState& s) {
        return Bounds{{s.x, s.y}, {s.width, s.height}};
    };
    if (ws)
        if (const auto* store = WorkspaceStore::read(app))
            for (const auto& v : store->views)
                if (v.id == *ws && v.window) return bounds_of(*v.window);
    if (auto app_wide = lorv_core::config::window_state::WindowState::load()) return bounds_of(*app_wide);
    return std::nullopt;
}

// The desktop's close requests of each window opened here.
struct CloseWatches {
    std::map<WindowId, Subscription> by_window;
};

void watch_close(App& app, Window& window) {
    if (!app.has_global<CloseWatches>()) app.set_global(CloseWatches{});
    app.try_global<CloseWatches>()->by_window[window.id()] = window.on_should_close([](Window& w, App& a) {
        window_closing(a, w.id());
        return true;
    });
    auto& services = lorv_app::window::view::Services::of(app);
    if (!services.prepare_window_close)
        services.prepare_window_close = [](lorv_app::window::view::RootView&, Window& w, Context<lorv_app::window::view::RootView>& cx) {
            window_closing(cx.app(), w.id());
        };
}

}  // namespace

void window_closing(App& app, WindowId window) {
    if (auto* watches = app.try_global<CloseWatches>()) watches->by_window.erase(window);
    // What the window kept of other machines goes with it.
    lorv_app::servers::WindowRemote::forget(app, window);
    for (const auto& e : WindowRegistry::entries(app)) {
        if (e.window != window) continue;
        // The shells go on; the workspace waits without a window.
        // Coming back to it, in this run, finds each tab's focused split again.
        e.app.update(app, [](LorvApp& s, Context<LorvApp>& cx) {
            s.remember_focus(cx);
            s.save_session(cx);
        });
        WorkspaceStore::close_window(app, e.workspace);
        WindowRegistry::unregister(app, e.workspace);
        lorv_app::hooks::Seams::of(app).looks.set_menus(app);
        if (WindowRegistry::count(app) == 0) lorv_app::hooks::Seams::of(app).tray.last_window_closed(app);
        return;
    }
}

WindowPlacement place_window(bool remember, const std::optional<Bounds>& saved, const std::vector<Bounds>& displays,
                             std::size_t open_windows, StartupMode mode) {
    const Bounds main = displays.empty() ? Bounds{{0, 0}, kDefaultWindowSize} : displays.front();
    WindowPlacement p;
    if (!remember || !saved) {
        p.frame = centred(main, default_size(main));
    } else {
        const Size size{std::max(saved->size.width, kMinimumWindowSize.width),
                        std::max(saved->size.height, kMinimumWindowSize.height)};
        const Bounds raised{saved->origin, size};
        const Bounds* under = display_under(raised, displays);
        p.frame = under ? fitted_onto(raised, *under) : fitted_onto(centred(main, size), main);
    }
    if (open_windows > 0) {
        const float shift = static_cast<float>(open_windows % kCascadeCycle) * kCascadeStep;
        p.frame.origin.x += shift;
        p.frame.origin.y += shift;
    } else {
        p.maximized = mode == StartupMode::Maximized;
        p.fullscreen = mode == StartupMode::Fullscreen;
    }
    return p;
}

void open_at(App& app, std::optional<WorkspaceId> ws, std::optional<std::filesystem::path> dir) {
    if (ws)
        if (auto window = WindowRegistry::window_for(app, *ws)) {
            if (Window* w = app.window(*window)) w->activate_window();
            return;
        }
    // The tray starts with the first window.
    lorv_app::hooks::Seams::of(app).tray.start(app);
    const auto* config = app.try_global<lorv_app::config::Config>();
    const bool remember = config ? config->remember_window_size : true;
    const StartupMode mode = config ? config->startup_mode : StartupMode::Normal;
    const WindowPlacement place =
        place_window(remember, saved_frame(app, ws), app.platform().display_bounds(), WindowRegistry::count(app), mode);
    lorv_app::window::view::OpenOptions options;
    options.cwd = std::move(dir);
    options.workspace = ws;
    options.frame = place.frame;
    options.minimum_size = kMinimumWindowSize;
    options.maximized = place.maximized;
    options.fullscreen = place.fullscreen;
    const WindowId id = lorv_app::window::view::open_root_window(app, options);
    Window* window = app.window(id);
    if (!window) return log::error(kOpenLog, "failed to open window: the platform made none");
    watch_close(app, *window);
    lorv_app::hooks::Seams::of(app).looks.set_menus(app);
}

void open_at_tab(App& app, const WorkspaceId& ws, const lorv_app::window::model::TabId& tab) {
    open_at(app, ws, std::nullopt);
    for (const auto& e : WindowRegistry::entries(app)) {
        if (e.workspace != ws) continue;
        if (Window* w = app.window(e.window)) w->activate_window();
        e.app.update(app, [&](LorvApp& s, Context<LorvApp>& cx) {
            for (std::size_t i = 0; i < s.tabs.size(); ++i)
                if (s.tabs[i].id == tab) return s.activate(i, cx);
            // Not built yet: the window activates it once it exists.
            s.pending_tab = tab;
            cx.notify();
        });
        return;
    }
}

void activate(App& app, const WorkspaceId& ws) {
    if (auto window = WindowRegistry::window_for(app, ws))
        if (Window* w = app.window(*window)) w->activate_window();
}

std::optional<RestoreTarget> restore_target(App& app, const std::optional<std::filesystem::path>& open_path) {
    auto* store = WorkspaceStore::try_store(app);
    if (!store) return std::nullopt;
    auto chosen = store->workspace_to_restore();
    if (!chosen) return std::nullopt;
    if (open_path)
        for (const auto& v : store->views)
            if (v.id == *chosen && v.host) return std::nullopt;
    bool was_closed = false;
    std::size_t detached = 0;
    for (auto& v : store->views) {
        if (v.id == *chosen) {
            was_closed = !v.open;
            continue;
        }
        if (v.open) {
            v.open = false;
            ++detached;
        }
    }
    store->active = *chosen;
    store->save();
    if (was_closed)
        log::info(kOpenLog, "launch: no window was open at quit; reattaching the last one closed");
    else if (detached > 0)
        log::info(kOpenLog, "launch: restoring 1 workspace, left {} detached", detached);
    return RestoreTarget{*chosen, detached};
}

void announce_detached_at_launch(App& app, const std::optional<RestoreTarget>& target) {
    if (!target || target->detached == 0) return;
    auto window = WindowRegistry::window_for(app, target->workspace);
    Window* w = window ? app.window(*window) : nullptr;
    if (!w) return;
    lorv::kit::push_notification(*w, app, i18n::t_plural(msg::OnlyThisWindowRestored, target->detached, {}));
}

void open_for_launch(App& app, const std::optional<std::filesystem::path>& dir) {
    auto target = restore_target(app, dir);
    open_at(app, target ? std::optional(target->workspace) : std::nullopt, dir);
    announce_detached_at_launch(app, target);
}

void reopen(App& app) {
    if (auto ws = WindowRegistry::most_recent(app)) return activate(app, *ws);
    open_for_launch(app, std::nullopt);
}

}  // namespace lorv_app::window::registry
