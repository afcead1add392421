/*
 * Polls a host's install phase and refreshes a window when the phase moves. Each watcher runs its
 * cycle once in place and, if that returns true, hands the same closure to a repeating task that
 * ends when a cycle returns false. The remembered phase is shared between those runs, so the first
 * timed run does not report it again.
 */
#include "lorv_app/servers/install_watch.hpp"

#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_ui/window.hpp"

namespace lorv_app::servers {

namespace {

// Redraws the window when the host's phase moved; false once it is gone.
bool poll(App& app, lorv::ui::WindowId window, HostId host, PhaseSeen& seen) {
    if (seen.changed(lorv_app::hosts::install_progress_for(host)))
        if (auto* w = app.window(window)) w->refresh();
    pump_auth_sheets(app, window);
    return true;
}

}  // namespace

// Starts from no phase, so a first reading of none is no change, while a phase that disappears
// later is one.
bool PhaseSeen::changed(const std::optional<InstallPhase>& now) {
    if (now == last) return false;
    last = now;
    return true;
}

void watch_for_install_consent(App& app, lorv::ui::WindowId window, HostId host, std::uint64_t generation) {
    auto seen = std::make_shared<PhaseSeen>();
    auto cycle = [window, host, generation, seen](App& a) {
        const WindowRemote* w = a.window(window) ? WindowRemote::find(a, window) : nullptr;
        // A newer attempt has another generation, which ends the watcher of the older one.
        if (!w || !w->flow || !w->flow->connecting() || w->flow->generation != generation) return false;
        return poll(a, window, host, *seen);
    };
    // The first cycle runs at once, before any wait.
    if (!cycle(app)) return;
    app.spawn_repeating(kInstallPoll, std::move(cycle)).detach();
}

void watch_for_restart_consent(App& app, lorv::ui::WindowId window, HostId host, std::shared_ptr<bool> running) {
    auto seen = std::make_shared<PhaseSeen>();
    auto cycle = [window, host, running, seen](App& a) {
        if (!*running) return false;
        return poll(a, window, host, *seen);
    };
    if (!cycle(app)) return;
    app.spawn_repeating(kInstallPoll, std::move(cycle)).detach();
}

}  // namespace lorv_app::servers
