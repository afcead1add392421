#pragma once
// Failures to reach the server: telling "no server runs here" and "the
// server is replacing itself in place" apart from every other failure of
// the two channels.

#include <chrono>
#include <string_view>

#include "lorv_core/base/error.hpp"
#include "lorv_core/wire/control_requests.hpp"

namespace lorv_cli::backend {

using lorv_core::base::Error;

inline constexpr std::string_view kUnreachable =
    "could not reach the lorv server on this machine — `lorv server start` brings one up";

// Connecting failed because nothing listens: no socket, or one a server
// left behind.
bool nothing_listens(const Error& e);
// The connection failed or went away before the server answered: nothing
// listens, or it was refused, reset or closed.
bool connection_lost(const Error& e);
// The request never reached a server that could act on it: nothing
// listened, the server had closed the connection before it was written, or
// it closed the connection with bytes still unread (a reset, on a Unix
// socket: the one request the client wrote was not taken whole).
bool never_delivered(const Error& e);
// Says so, and how to start one, when nothing listens or the server went
// away in the middle of the call and holds no seat any more.
Error name_missing_server(Error e);

// Whether the request may be asked again after the connection was lost on
// the way: it cannot do twice what the first one may have done, because it
// only reads or names what it makes (a tab of a given id, which the server
// makes once and refuses to make again).
bool repeats_harmlessly(const lorv_core::wire::control::ControlRequest& request);

// The pause before each retry, and how long an in-place restart may keep the
// sockets closed.
inline constexpr std::chrono::milliseconds kRestartStep{50};
inline constexpr std::chrono::milliseconds kRestartBound{5000};

// Whether to try again after a failure: yes, after a short pause, while a
// server process holds the seat of the configuration directory (it is
// replacing itself and will listen again) and the bound has not passed
// since the first failure. With no seat holder there is no server to wait
// for.
class RestartWait {
public:
    bool again();

private:
    std::chrono::steady_clock::time_point until_{};
    bool started_ = false;
};

// Runs `op` until it succeeds, fails with an error `transient` does not
// accept, or the restart wait gives up.
template <class Op, class Transient>
auto through_restart(Op&& op, Transient&& transient) -> decltype(op()) {
    RestartWait wait;
    for (;;) {
        auto r = op();
        if (r || !transient(r.error()) || !wait.again()) return r;
    }
}

}  // namespace lorv_cli::backend
