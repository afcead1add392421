#pragma once
// The client side of the server's lifecycle: make sure a server answers on
// the configuration directory's pane socket, stop it, or have it replace
// itself in place with this process's executable.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lorv_core/core/error.hpp"
#include "lorv_core/daemon/protocol.hpp"
#include "lorv_core/daemon/transport.hpp"

namespace lorv_core::daemon::spawn {

using core::Result;

struct Answered {
    protocol::DaemonVersion version;
};
struct Predates {};
struct Silent {};
using Probe = std::variant<Answered, Predates, Silent>;

enum class Identity { Ours, Foreign, Unreadable };

// Makes sure a server answers: keeps one that answers the version
// handshake, reaps one that holds the seat but is mute, and otherwise
// starts the headless server executable.
Result<void> ensure_running();
// Asks the server to shut down and waits for it (and reaps it if it lingers).
void stop();
// Asks the server to become this process's executable in place.
Result<void> hand_off();
// The same with an explicit executable (the server program, for clients
// that are not themselves a server executable).
Result<void> hand_off_to(const std::string& exe);

// The headless server program: LORV_SERVER_EXE, else "lorv-server" beside
// this executable, else "lorv-server" on PATH.
std::filesystem::path server_executable();
// Runs the server on a thread "lorv-panes" of this process.
Result<void> spawn_in_this_process();

Probe query_daemon_version(transport::UnixStream& stream);
void reap_stranded();
void reap_recorded_daemon(std::optional<std::uint32_t> pid);
bool wait_for_recorded_exit(int pid, std::chrono::milliseconds wait);
Identity process_identity(int pid);
bool exe_names_equal(std::string_view a, std::string_view b);
std::string seat_holder_note();
void note_local_daemon(std::optional<protocol::DaemonVersion> version);
bool local_daemon_supports(std::string_view feature);
std::optional<protocol::DaemonVersion> local_daemon();

}  // namespace lorv_core::daemon::spawn
