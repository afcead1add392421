#pragma once
// The server as a program whose standard input and output are one of its
// sockets: `lorv-server --stdio` makes sure a headless server of this user
// and configuration directory runs on this machine, connects to its control
// socket (the pane socket with `--pane`) and copies standard input to the
// socket and the socket to standard output until either side ends. A router
// on another machine runs it at the end of a link (ssh, for one) to reach
// this machine's server; the headless server outlives the bridge, so its
// shells survive a dropped link.

#include "lorv_core/base/error.hpp"

namespace lorv_core::server::stdio_bridge {

enum class Socket { Control,
                    Pane };

// Runs the bridge over descriptors `in` and `out` (0 and 1 for the program).
// Returns once the copying ended; an error when the server could not be
// started or reached.
base::Result<void> run(Socket socket, int in, int out);

// `lorv-server --stdio --mux`: the far end of a multiplexed link over `in`
// and `out`. It says hello at once (a near side that gets no hello takes
// the far server for one without the mode), then connects each channel
// the near side opens to the control or the pane socket, starting the
// headless server again when it has gone. Returns once the link ends; every
// channel's connection is closed then, as each bridge's would be.
base::Result<void> run_multiplexed(int in, int out);

// Copies `in` to `sock` and `sock` to `out` until `sock` ends, or `in`
// ends and the socket then ends too (its write side is shut when `in`
// ends, so the server sees the end of its client). Neither descriptor is
// closed.
base::Result<void> copy_both_ways(int in, int out, int sock);

}  // namespace lorv_core::server::stdio_bridge
