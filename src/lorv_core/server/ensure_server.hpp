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

#include "lorv_core/base/error.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::server::spawn {

using base::Result;

struct Answered {
    wire::protocol::DaemonVersion version;
};
struct Predates {};
struct Silent {};
using Probe = std::variant<Answered, Predates, Silent>;

enum class Identity { Ours,
                      Foreign,
                      Unreadable };

// The note of a local server of another version or dialect, kept for the
// interface to show.
struct DaemonMismatch {
    // Closed the connection or answered the version request otherwise.
    struct Predates {
        bool operator==(const Predates&) const = default;
    };
    // Same pane protocol, another control dialect.
    struct ControlDialect {
        std::string build;
        std::uint32_t theirs = 0;
        std::uint32_t ours = 0;
        bool operator==(const ControlDialect&) const = default;
    };
    // Another pane protocol.
    struct Protocol {
        wire::protocol::DaemonVersion version;
        bool operator==(const Protocol&) const = default;
    };
    std::variant<Predates, ControlDialect, Protocol> kind;
    bool operator==(const DaemonMismatch&) const = default;
};

struct DialectMatch {};
struct DialectUnknown {};
using MismatchVerdict = std::variant<DialectMatch, DialectUnknown, DaemonMismatch>;

struct Restart {};
struct Keep {
    std::optional<wire::protocol::DaemonVersion> version;
    MismatchVerdict mismatch;
};
using Verdict = std::variant<Restart, Keep>;

// Makes sure a server answers: keeps one that answers the version
// handshake, reaps one that holds the seat but is mute, and otherwise
// starts the headless server executable.
Result<void> ensure_running();
// Asks the server to shut down and waits for it (and reaps it if it lingers).
void stop();
// The user asked to quit and stop the server: from now on ensure_running
// fails instead of starting another one, and end_as_asked stops the server
// once the interface is gone (so that no pane of it sees its shell end and
// reacts while the program is ending).
void stop_when_ending();
void end_as_asked();
// Asks the server to become this process's executable in place.
Result<void> hand_off();
// The same with an explicit executable (the server program, for clients
// that are not themselves a server executable).
Result<void> hand_off_to(const std::string& exe);

// The headless server program: LORV_SERVER_EXE, else "lorv-server" beside
// this executable, else "lorv-server" on PATH.
std::filesystem::path server_executable();

Probe query_daemon_version(wire::transport::UnixStream& stream);
// Decides what to do with the server that gave `probe`; asks its control
// socket which dialect it speaks when its pane protocol is ours.
Verdict judge_probe(const Probe& probe);
// Records a kept server's verdict, unless the server was replaced since the
// generation `taken_at` was read.
void land_probe(std::uint64_t taken_at, const Keep& verdict);
std::uint64_t daemon_generation();
// Asks the control socket at `path` for its dialect (1 s read time-out).
MismatchVerdict control_dialect_at(const std::filesystem::path& path);
void settle_daemon_mismatch(std::optional<DaemonMismatch> note);
std::optional<DaemonMismatch> take_mismatched_daemon();
// The local server's build when it speaks our protocol but is another build.
std::optional<std::string> local_daemon_stale_build();
// The shell an executable path names, when its file name is a known shell.
bool is_known_shell(const std::filesystem::path& exe);
void reap_stranded();
void reap_recorded_daemon(std::optional<std::uint32_t> pid);
bool wait_for_recorded_exit(int pid, std::chrono::milliseconds wait);
Identity process_identity(int pid);
bool exe_names_equal(std::string_view a, std::string_view b);
std::string seat_holder_note();
void note_local_daemon(std::optional<wire::protocol::DaemonVersion> version);
bool local_daemon_supports(std::string_view feature);
std::optional<wire::protocol::DaemonVersion> local_daemon();

}  // namespace lorv_core::server::spawn
