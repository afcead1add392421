#pragma once
// Making sure the interface has a session server. A server that answers the
// version handshake is used as it is, whether headless or inside another
// interface; a headless one is stopped first only when it holds no live
// panes (the user's shells are never stopped to start the interface). When
// no server answers, this process runs one on its thread "lorv-panes".

#include <cstddef>
#include <optional>

#include "lorv_core/base/error.hpp"

namespace lorv_app::launch {

// What was found of a running server.
struct RunningServer {
    int pid = 0;
    bool headless = false;                  // started with --daemon
    std::optional<std::size_t> live_panes;  // none when it did not say
};

enum class EnsureStep {
    Use,            // keep the server that answers
    StopThenRun,    // a headless server with no live panes: stop it, run our own
    RestartThenRun, // it holds the seat but does not answer: reap it, run our own
    Run,            // nobody answers: run our own
};

// The decision for what was found: `answers` is whether the pane socket
// answered the version handshake, `running` the recorded server process.
EnsureStep decide_ensure(bool socket_open, bool answers, const std::optional<RunningServer>& running);

lorv_core::base::Result<void> ensure_server_for_interface();

}  // namespace lorv_app::launch
