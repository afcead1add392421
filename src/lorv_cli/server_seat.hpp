#pragma once
// What the server verbs need of the server's lifecycle: the holder of the
// single-server seat, stopping a server, clearing a stranded one.

#include <optional>
#include <string>
#include <sys/types.h>

namespace lorv_cli::server::seat {

// The process holding daemon.lock, when another process holds it.
std::optional<pid_t> holder_pid();
// Empty, or "; …" naming the seat's holder and what to do about it.
std::string holder_note();
// Asks the server to shut down and waits, bounded, for it to go.
void stop();
// Clears a server that holds the seat without answering.
void reap_stranded();

}  // namespace lorv_cli::server::seat
