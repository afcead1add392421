#pragma once
// Whether a route's server counts a pane's input per writer (input_log.hpp):
// only then does a pane name its writer in its Spawn and Attach. The local
// server says so in its version record; a far one is asked once, with a
// Version over the route, and its answer kept until a counted Attach finds
// it untrue (an older server took the machine over). Blocking: never on the
// interface thread.

#include "lorv_app/terminal/link/route.hpp"

namespace lorv_app::terminal::link {

bool route_counts_input(const PaneRoute& route);
// The route's server refused a counted opening: it is asked again next time.
void forget_counting(const PaneRoute& route);

}  // namespace lorv_app::terminal::link
