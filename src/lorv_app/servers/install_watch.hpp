#pragma once
// Watchers that keep a window in step with a server installation the local
// server runs for a machine: every 100 ms they read the machine's latest
// install phase and redraw the window when it changed. The connection
// watcher lives while the window's attempt that started it is under way;
// the replacement watcher while its flag is up. Interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "lorv_core/config/host_id.hpp"
#include "lorv_core/wire/install.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::servers {

using lorv::ui::App;
using lorv_core::config::HostId;
using lorv_core::wire::install::InstallPhase;

// One watcher's memory of the phase it saw last; true when `now` differs.
struct PhaseSeen {
    std::optional<InstallPhase> last;
    bool changed(const std::optional<InstallPhase>& now);
};

inline constexpr auto kInstallPoll = std::chrono::milliseconds(100);

// While the window's attempt `generation` to reach the host is under way.
void watch_for_install_consent(App& app, lorv::ui::WindowId window, HostId host, std::uint64_t generation);
// While `running` holds; redraws the window while it is open.
void watch_for_restart_consent(App& app, lorv::ui::WindowId window, HostId host, std::shared_ptr<bool> running);

}  // namespace lorv_app::servers
