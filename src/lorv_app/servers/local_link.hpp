#pragma once
// The interface's own control link to this computer's server, kept up by a
// 250 ms tick while it is down. The first attempt starts at once (also
// right after a lost link); after 1, 2, 3, 4 and 5 or more failures in a
// row the next waits 2, 4, 8, 16 and 30 s. A server of another control
// dialect is noted for the windows to ask about. The control events of
// every server are drained as they arrive, and by the same tick.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lorv_core/base/error.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_core::client::control {
class ControlClient;
}

namespace lorv_app::servers {

using lorv::ui::App;
using lorv::ui::Instant;
using ControlClient = lorv_core::client::control::ControlClient;

struct LocalLink {
    std::string instance;
    std::optional<Instant> next_attempt;
    std::shared_ptr<ControlClient> client;
    std::uint32_t attempts = 0;
    bool in_flight = false;
    bool started = false;
    // How an attempt connects (a test puts its own in): on a background
    // thread, the client or the error.
    std::function<lorv_core::base::Result<std::shared_ptr<ControlClient>>()> connect;
    // Runs each time the link comes up (this computer's panes whose link
    // died with the server before attach again).
    std::function<void(App&)> on_up;
    // How many times the link came up: a pane linked under an earlier count
    // was linked to a server process that has gone since.
    std::uint64_t ups = 0;

    // Starts the link once per process.
    static void install(App& app);
    // One tick's decision whether to start an attempt.
    static void tick(App& app);
    // Applies the end of an attempt.
    static void land(App& app, lorv_core::base::Result<std::shared_ptr<ControlClient>> result);
    // The local server was restarted: the link to its old process goes.
    static void drop(App& app);
    static LocalLink& of(App& app);
};

// Ensures the local server and opens the interface's control link to it.
lorv_core::base::Result<std::shared_ptr<ControlClient>> connect_local();

}  // namespace lorv_app::servers
