/*
 * Keeps the status icon in step with the setting and the running agents, and carries menu choices
 * back to a window. `init` installs the sender and queues the first pass; each pass takes a
 * snapshot, makes or drops the icon, and rebuilds the menu only when something differs. Choices go
 * through `send` to the main thread, where `dispatch` picks a window and `deliver` acts on it. The
 * state of the passes lives in one global of the `App`, while the presence flag and the sender are
 * process-wide and guarded for use from other threads.
 */
#include "lorv_app/tray/tray.hpp"

#include <atomic>
#include <memory>
#include <mutex>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/terminal/link/notifications.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/servers/quit_stop.hpp"
#include "lorv_app/window/registry/open.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::tray {

namespace log = lorv_core::base::log;
namespace tv = lorv_app::terminal::view;
namespace i18n = lorv_app::i18n;
using lorv_app::window::model::WindowRegistry;
using namespace lorv::ui;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kLog = "lorv_app::tray";

// Mirrors whether `TrayState::icon` is set, so `tray_present` can answer without an `App`.
// `refresh_pass` must update it wherever the icon is made or dropped.
std::atomic<bool> g_present{false};
// Guards `g_sender`, which `init` writes and `send` copies.
std::mutex g_sender_mutex;
std::function<void(TrayAction)> g_sender;

struct TrayState {
    std::unique_ptr<StatusIcon> icon;
    // The snapshot the current menu was built from; empty forces a rebuild on the next comparison.
    std::optional<TraySnapshot> last;
    // The appearance the current image was drawn for, so the glyph is redrawn only on a change.
    std::optional<Appearance> drawn_for;
    // A creation was refused: the next one waits for a tray host to appear.
    bool refused = false;
    // Stays true once set, so the host callback is registered a single time however often creation
    // is refused.
    bool watching = false;
    // The passes run once a second only while the icon is shown (its menu
    // follows the agents); without one they wait for the setting or a host.
    std::shared_ptr<Task> task;
    // True while the repeating task is live; it keeps `run_passes` from starting a second one.
    bool passing = false;
    Subscription config_watch;
    bool initialised = false;
};

// Creates the state on first use. Callbacks that run later call this again instead of keeping a
// reference.
TrayState& state(App& app) {
    if (!app.has_global<TrayState>()) app.set_global(TrayState{});
    return *app.try_global<TrayState>();
}

// Dark on a light panel, light on a dark one.
RgbaImage glyph_for(Appearance a) { return tray_glyph(a == Appearance::Light ? 0x1f1f1f : 0xf2f2f2); }

// The returned function refers to the platform without owning it, so it must not outlive the
// application's platform.
LogoMask logo_of(App& app) {
    return [&platform = app.platform()](std::string_view asset, int size) {
        return platform.svg_alpha_mask(std::string(asset), size);
    };
}

// The last folder of the working directory, with the branch when one is cached: a pane in
// /home/me/proj on main is titled "proj @ main". It is empty for an unknown directory, the root,
// or a path that ends in a slash.
std::string pane_title(const tv::TerminalView& view, App& app) {
    auto cwd = view.cwd();
    if (!cwd) return {};
    const auto base = cwd->filename();
    if (base.empty() || *cwd == cwd->root_path()) return {};
    std::string title = base.string();
    // Reads the cached status only. Any missing piece, including an empty branch name, leaves the
    // folder name alone.
    if (view.git_cwd)
        if (const auto* cache = app.try_global<tv::GitStatusCache>())
            if (auto status = tv::cached_git_status(*cache, tv::HostId{view.host_id}, *view.git_cwd);
                status && !status->branch.empty())
                title += " @ " + status->branch;
    return title;
}

void run_passes(App& app) {
    TrayState& st = state(app);
    if (st.passing) return;
    st.passing = true;
    st.task = std::make_shared<Task>(app.spawn_repeating(1s, [](App& a) {
        refresh_pass(a);
        TrayState& s = state(a);
        // The pass may have dropped the icon. Clearing the flag along with ending the repetition
        // lets a later `pass_now` start a new task.
        s.passing = static_cast<bool>(s.icon);
        return s.passing;
    }));
}

// A pass now, and the passes after it while the icon is shown.
void pass_now(App& app) {
    refresh_pass(app);
    if (state(app).icon) run_passes(app);
}

// A tray host that starts answering gets the refused icon at once.
void watch_for_host(App& app, TrayState& st) {
    if (st.watching) return;
    st.watching = true;
    // The callback can fire long after this call, so it holds a token and checks that the
    // application is still there.
    app.platform().on_status_host_appeared([token = app.token()] {
        auto owner = token.lock();
        if (!owner || !*owner) return;
        App& a = **owner;
        TrayState& s = state(a);
        // A host that appears when nothing was refused needs no action.
        if (!s.refused) return;
        log::info(kLog, "a tray host appeared; making the tray icon");
        // Must be cleared before the pass runs, because `refresh_pass` returns early while it is
        // set.
        s.refused = false;
        a.defer(pass_now);
    });
}

}  // namespace

bool tray_present() { return g_present.load(); }

bool tray_given_up(App& app) {
    const TrayState& st = state(app);
    return !st.icon && st.refused;
}

// Quits when no tray icon can keep the application reachable: creation was refused, or the setting
// is off. A missing config counts as the setting being on, as in `app_snapshot`.
void last_window_closed(App& app) {
    if (tray_given_up(app)) return app.quit();
    const auto* config = app.try_global<lorv_app::config::Config>();
    if (config && !config->show_tray_icon) app.quit();
}

void send(TrayAction action) {
    // The sender is copied under the lock and called after it is released, so it may take its time
    // or even call `send` again without deadlocking.
    std::function<void(TrayAction)> sender;
    {
        std::lock_guard lock(g_sender_mutex);
        sender = g_sender;
    }
    if (sender) sender(action);
}

void init(App& app) {
    TrayState& st = state(app);
    if (st.initialised) return;
    st.initialised = true;
    {
        std::lock_guard lock(g_sender_mutex);
        g_sender = [token = app.token()](TrayAction action) {
            // The token is checked twice: here on the sending thread to reach the dispatcher, and
            // again in the posted job, since the application may end between the two.
            auto owner = token.lock();
            if (!owner || !*owner) return;
            (*owner)->dispatcher().post_main([token, action] {
                auto alive = token.lock();
                if (!alive || !*alive) return;
                App& a = **alive;
                a.begin_update();
                dispatch(a, action);
                a.end_update();
            });
        };
    }
    // A click on a desktop notice of a pane brings that pane forward.
    lorv_app::terminal::link::set_focus_pane_channel([](std::uint64_t pane) { send({TrayAction::Kind::FocusPane, 0, pane}); });
    // The setting turned on (or off) takes effect at once.
    st.config_watch = app.observe_global<lorv_app::config::Config>([](App& a) { a.defer(pass_now); });
    app.defer(pass_now);
}

void refresh_pass(App& app) {
    TrayState& st = state(app);
    auto [show, snapshot] = app_snapshot(app);
    // Setting off: everything is reset, so turning it on again tries a new icon at once, even
    // after an earlier refusal.
    if (!show) {
        st.icon.reset();
        st.last.reset();
        st.refused = false;
        g_present = false;
        // With neither icon nor window, the user would have no way back to the application.
        if (WindowRegistry::count(app) == 0) app.quit();
        return;
    }
    const Appearance appearance = app.platform().appearance();
    if (!st.icon) {
        if (st.refused) return;
        // A click only posts an action through `send`; ids that `action_for_id` does not know are
        // ignored.
        auto made = app.platform().create_status_icon(glyph_for(appearance), [](const std::string& id) {
            if (auto action = action_for_id(id)) send(*action);
        });
        if (made) {
            st.icon = std::move(*made);
            st.drawn_for = appearance;
            st.icon->set_tooltip("lorv");
            // A menu without agents, so the icon is usable from the start; the end of this same
            // pass replaces it with the real one.
            st.icon->set_menu(build_menu(TraySnapshot{}, logo_of(app)));
        } else {
            // Said once: trying again before a tray host appears would
            // only fail again.
            log::warn(kLog, "failed to create tray icon: {}; running without one until a tray host appears — the last window "
                            "closing now quits",
                      made.error());
            st.refused = true;
            watch_for_host(app, st);
        }
        g_present = static_cast<bool>(st.icon);
        // Makes the comparison below fail, so a new icon gets its full menu and tooltip.
        st.last.reset();
        if (!st.icon) return;
    }
    // Checked before the snapshot comparison, as a change of appearance alone leaves the snapshot
    // equal.
    if (st.drawn_for != appearance) {
        st.icon->set_image(glyph_for(appearance));
        st.drawn_for = appearance;
    }
    // The snapshot also holds the language and the notify mode, so changing either rebuilds the
    // menu even when the rows are the same.
    if (st.last && *st.last == snapshot) return;
    st.icon->set_menu(build_menu(snapshot, logo_of(app)));
    st.icon->set_tooltip(tooltip(snapshot));
    st.last = std::move(snapshot);
}

std::pair<bool, TraySnapshot> app_snapshot(App& app) {
    const auto* config = app.try_global<lorv_app::config::Config>();
    TraySnapshot snap;
    // Without a config, 1 (when unfocused) matches the default in `TraySnapshot`.
    snap.notify = config ? static_cast<std::uint8_t>(config->notify_on_command_finish) : 1;
    snap.language = i18n::active_language();
    for (const auto& e : WindowRegistry::entries(app)) {
        auto root = e.app.upgrade();
        // Entries whose root view is gone are passed over.
        const lorv_app::window::model::LorvApp* s = root ? root->read(app) : nullptr;
        if (!s) continue;
        for (const auto& tab : s->tabs)
            for (const auto& t : tab.pane.terminals()) {
                const tv::TerminalView* view = t.read(app);
                if (!view) continue;
                auto agent = view->terminal.foreground_agent();
                if (!agent) continue;
                auto session = view->terminal.agent_session();
                // An agent in the foreground without a session is listed as idle. The id stored
                // here is the one `Tab::holds` is asked about when the row is chosen.
                snap.rows.push_back({pane_title(*view, app), t.id(), session ? session->status : AgentStatus::Idle, *agent});
            }
    }
    sort_rows(snap.rows);
    return {config ? config->show_tray_icon : true, std::move(snap)};
}

// Picks the window for an action: the one holding the pane, else the most recent, else one opened
// now.
void dispatch(App& app, TrayAction action) {
    std::optional<WindowId> target;
    if (action.kind == TrayAction::Kind::FocusPane)
        for (const auto& e : WindowRegistry::entries(app)) {
            auto root = e.app.upgrade();
            const lorv_app::window::model::LorvApp* s = root ? root->read(app) : nullptr;
            if (!s) continue;
            if (std::ranges::any_of(s->tabs, [&](const lorv_app::window::model::Tab& t) { return t.holds(action.pane); })) {
                target = e.window;
                break;
            }
        }
    auto most_recent = [&]() -> std::optional<WindowId> {
        auto ws = WindowRegistry::most_recent(app);
        return ws ? WindowRegistry::window_for(app, *ws) : std::nullopt;
    };
    // Also reached by FocusPane when its pane has closed since the menu was built; the choice then
    // just brings a window forward.
    if (!target) target = most_recent();
    if (!target) {
        auto restore = lorv_app::window::registry::restore_target(app, std::nullopt);
        lorv_app::window::registry::open_at(app, restore ? std::optional(restore->workspace) : std::nullopt, std::nullopt);
        // Asks the registry again for the window just opened; this is still empty if none came up.
        target = most_recent();
    }
    if (target) return deliver(app, action, *target);
    // Without a window, other actions are dropped. Quitting must still work, so it goes on without
    // a confirmation.
    if (action.kind != TrayAction::Kind::QuitAndStop) return;
    log::warn(kLog, "no window to confirm the quit in; stopping the server anyway");
    lorv_app::servers::quit_stop_windowless(app);
}

void deliver(App& app, TrayAction action, WindowId window) {
    std::optional<lorv_app::window::model::RegistryEntry> entry;
    // The entry is copied, so it does not depend on the registry while the action runs.
    for (const auto& e : WindowRegistry::entries(app))
        if (e.window == window) entry = e;
    Window* w = app.window(window);
    // The window may have closed since it was picked; the action is then dropped.
    if (!entry || !w) return;
    using K = TrayAction::Kind;
    auto show = [&] { w->activate_window(); };
    switch (action.kind) {
        case K::Show: return show();
        case K::FocusPane:
            entry->app.update(app, [&](lorv_app::window::model::LorvApp& s, Context<lorv_app::window::model::LorvApp>& cx) {
                for (std::size_t i = 0; i < s.tabs.size(); ++i) {
                    if (!s.tabs[i].holds(action.pane)) continue;
                    s.activate(i, cx);
                    // A zoom on a different pane is undone so that the wanted one can be seen; a
                    // zoom on this pane stays.
                    if (s.zoomed && s.zoomed->id() != action.pane) s.zoomed.reset();
                    for (const auto& slot : s.tabs[i].pane.leaves())
                        if (slot.id() == action.pane) {
                            s.tabs[i].last_focused = action.pane;
                            s.focus_leaf(slot, cx);
                        }
                    cx.notify();
                    return;
                }
            });
            // Runs even when no tab holds the pane any more, so the click still has a visible
            // effect.
            return show();
        case K::SetNotifyMode:
            if (auto* config = app.try_global<lorv_app::config::Config>()) {
                // Values above 2 are stored as 2 (always), which keeps the cast within the modes
                // the menu offers.
                config->notify_on_command_finish = static_cast<lorv_core::config::NotifyMode>(std::min<std::uint8_t>(action.mode, 2));
                config->save();
            }
            entry->app.update(app, [](lorv_app::window::model::LorvApp&, Context<lorv_app::window::model::LorvApp>& cx) { cx.notify(); });
            return;
        case K::OpenSettings:
            show();
            w->dispatch_action(lorv_app::actions::OpenSettings{});
            return;
        case K::CheckForUpdates:
            show();
            w->dispatch_action(lorv_app::actions::CheckForUpdates{});
            return;
        case K::QuitAndStop:
            entry->app.update(app, [](lorv_app::window::model::LorvApp& s, Context<lorv_app::window::model::LorvApp>& cx) { s.quit_stop_sessions(cx); });
            return;
    }
}

}  // namespace lorv_app::tray
