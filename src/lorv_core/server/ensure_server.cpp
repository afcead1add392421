/*
 * Finds, judges, starts, replaces and stops the local server process for a client program.
 * `ensure_running` connects and asks for the version; a server that answers is kept and what was
 * learned is recorded, while a silent one is cleared away and a new one started. Verdicts pass
 * through `judge_probe` and `land_probe` into two records, the last noted version and a pending
 * mismatch note, each under its own mutex. A generation counter, raised by restarts, stops and
 * hand-offs, exposes verdicts that have gone stale. Signals that end a process are sent only by
 * `reap_recorded_daemon`, after it has checked the executable and the seat.
 */
#include "lorv_core/server/ensure_server.hpp"

#include "lorv_core/server/control_service.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/logfile.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "lorv_core/server/pidfile.hpp"
#include "lorv_core/server/singleton.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_core/wire/frame.hpp"

namespace lorv_core::server::spawn {

namespace {

constexpr std::string_view kTarget = "lorv_core::server";
namespace log = base::log;
using namespace std::chrono_literals;
namespace imp = wire::transport::imp_unix;

// Compared for equality, not used as a count of servers: one restart in `ensure_running` raises it
// twice. A probe begun at 4 is dropped by `land_probe` if a stop has raised the counter to 5 in
// the meantime.
std::atomic<std::uint64_t> DAEMON_GENERATION{0};
// Set once the user asked this program to end and stop the server with it:
// a pane or link that notices the server gone in the moments before the
// program exits must not start a new one behind the user's back.
std::atomic<bool> STOPPED_FOR_GOOD{false};
// Guards `LOCAL_DAEMON` alone. No function here holds this mutex and `g_mismatch_mu` together, so
// they have no lock order to keep.
std::mutex g_local_mu;
std::optional<wire::protocol::DaemonVersion> LOCAL_DAEMON;
std::mutex g_mismatch_mu;
std::optional<DaemonMismatch> MISMATCHED_DAEMON;
// Compared for equality, so a server with a newer protocol is a mismatch just like one with an
// older protocol.
constexpr std::uint32_t kProtocol = 6;

constexpr std::chrono::milliseconds kStep{50};

// A process that exists and is not a zombie.
bool process_running(int pid) {
    // Signal 0 delivers nothing and only tests for the process. Zero and negative numbers would
    // address process groups, so they are ruled out first. A process this user may not signal
    // counts as not running, because kill fails for it too.
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    auto st = platform::proc_info::stat(pid);
    if (!st) return false;
    // The short stat record carries no state; a zombie has no executable.
    return platform::proc_info::exe_path(pid).has_value() || platform::proc_info::cmdline(pid).value_or(std::vector<std::string>{}).size() > 0;
}

// "/usr/bin/lorv" gives "lorv", and a text without a slash comes back whole. A trailing slash
// gives an empty string, which `process_identity` treats as no name.
std::string last_component(std::string_view path) {
    auto pos = path.rfind('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

// The pid file comes first; the seat's own record is used only when the file yields nothing.
std::optional<std::uint32_t> recorded_pid() {
    if (auto pid = pidfile::read()) return pid;
    return singleton::holder_pid();
}

void clear_records() {
    pidfile::remove();
    singleton::clear_record_if_free();
}

// Starts the server executable detached from this process (its own session,
// not a child left to reap). Its standard error goes to the log, not to
// ours: the server outlives us, and a pipe it held open would keep whoever
// reads our output (a `tee`, a test runner) waiting for an end that never
// comes; in the log its last words (a sanitizer's report, a fatal signal's
// note) are still found beside the rest.
Result<void> start_headless() {
    auto exe = server_executable();
    std::vector<std::string> args{exe.string(), "--daemon"};
    // Stays empty without a configuration directory; the server's standard error then goes to
    // /dev/null.
    std::filesystem::path log_path;
    if (auto dir = config::config_dir()) {
        args.push_back("--config-dir");
        args.push_back(dir->string());
        log_path = *dir / "lorv.log";
    }
    // Built only once `args` is complete: the pointers lead into its strings, and a later
    // push_back could move them.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Opened before the fork: the child only moves descriptors.
    int log_fd = log_path.empty() ? -1 : config::logfile::open_bounded(log_path, config::logfile::kMaxLogBytes);
    // Forks twice. The first child opens a new session, forks again and exits, so the server is
    // adopted by the system and, not being a session leader, does not pick up a controlling
    // terminal.
    pid_t first = ::fork();
    if (first < 0) {
        if (log_fd >= 0) ::close(log_fd);
        return std::unexpected(base::Error::last_os("fork"));
    }
    if (first == 0) {
        ::setsid();
        // A failed second fork exits here as well, and the caller notices it only when nothing
        // starts to listen. `_exit` skips the exit handlers and buffered output copied from the
        // parent.
        if (::fork() != 0) ::_exit(0);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(log_fd >= 0 ? log_fd : null, 2);
            // If this program ran with a standard descriptor closed, open may have returned 0, 1
            // or 2. That number is now in use as a standard stream and must stay open.
            if (null > 2) ::close(null);
        }
        // A signal mask survives both fork and exec. Without the reset, a signal blocked in the
        // calling thread, such as SIGTERM, would stay blocked in the server.
        sigset_t empty;
        sigemptyset(&empty);
        ::sigprocmask(SIG_SETMASK, &empty, nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (log_fd >= 0) ::close(log_fd);
    int status = 0;
    // Collects the first child, which exits right after its fork, so this is brief and leaves no
    // zombie. An interrupted wait is repeated.
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    // Success says only that the first fork worked. Whether the executable could be run shows in
    // `wait_listening`.
    return {};
}

// How long a starting server has to listen. A release build listens within
// milliseconds; a sanitizer build on a busy machine can take seconds to load.
constexpr std::chrono::milliseconds kListenWait{10000};

// Tries to connect before looking at the clock, so at least one attempt is made, and with 50 ms
// steps about 200 fit into the wait. The message ends with what is known about the seat holder,
// the likeliest obstacle.
Result<void> wait_listening(std::string_view what) {
    auto deadline = std::chrono::steady_clock::now() + kListenWait;
    for (;;) {
        if (auto conn = imp::connect()) return {};
        if (std::chrono::steady_clock::now() >= deadline)
            return base::fail(base::ErrorKind::TimedOut,
                              fmt::format("{} {} within {}{}", what, imp::endpoint_display(),
                                          wire::transport::duration_text(kListenWait), seat_holder_note()));
        std::this_thread::sleep_for(kStep);
    }
}

// Sets LORV_DETECTED_SHELL from the parent process when that is a shell,
// so the server's pane spawns start the shell the user started us from.
void note_parent_shell() {
    auto parent = platform::proc_info::exe_path(::getppid());
    if (parent && is_known_shell(*parent)) ::setenv("LORV_DETECTED_SHELL", parent->c_str(), 1);
}

}  // namespace

// Compares the whole file name after lowering ASCII letters: "/bin/Zsh" matches, "zsh-5" does not.
// Plain "sh" is not in the list, so such a parent leaves LORV_DETECTED_SHELL as it was.
bool is_known_shell(const std::filesystem::path& exe) {
    auto name = exe.filename().string();
    if (name.empty() || name == "." || name == ".." || !base::text::is_valid_utf8(name)) return false;
    for (auto& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (std::string_view shell :
         {"nu", "zsh", "bash", "fish", "pwsh", "nu.exe", "pwsh.exe", "powershell", "powershell.exe"})
        if (name == shell) return true;
    return false;
}

// Performs a real control handshake and compares versions. Every failure on the way, from an
// unusable path to an unexpected reply, gives `DialectUnknown`, which `land_probe` treats as
// nothing learned rather than as a mismatch.
MismatchVerdict control_dialect_at(const std::filesystem::path& path) {
    // The same 103-byte limit that the control socket is bound under; nothing can be listening at
    // a longer path.
    if (path.native().find('\0') != std::string::npos || path.native().size() > 103) return DialectUnknown{};
    auto conn = wire::transport::connect_path(path);
    if (!conn) return DialectUnknown{};
    (void)conn->set_read_timeout(1000ms);
    wire::control::ControlHello hello;
    hello.control_version = wire::control::CONTROL_VERSION;
    hello.client_token = wire::protocol::process_instance();
    hello.client_hostname = "this computer";
    auto frame = wire::control::ControlClientMsg{wire::control::cmsg::Hello{hello}}.to_frame();
    if (!frame || !wire::protocol::write_frame(*conn, frame->kind, frame->payload)) return DialectUnknown{};
    auto reply = wire::protocol::read_frame(*conn);
    if (!reply) return DialectUnknown{};
    auto msg = wire::control::ControlServerMsg::from_frame(reply->kind, std::move(reply->payload));
    if (!msg) return DialectUnknown{};
    auto* ok = std::get_if<wire::control::smsg::HelloOk>(&msg->msg);
    if (!ok) return DialectUnknown{};
    // A HelloOk alone does not settle it: the server may accept the hello and still name another
    // version.
    if (ok->hello_ok.control_version == wire::control::CONTROL_VERSION) return DialectMatch{};
    return DaemonMismatch{DaemonMismatch::ControlDialect{ok->hello_ok.build, ok->hello_ok.control_version,
                                                         wire::control::CONTROL_VERSION}};
}

// Silence is the only ground for a restart. A server that answers in any way is kept, since its
// panes would end with it. One that reports protocol 5 is kept with a `Protocol` note, and its
// control socket is not asked.
Verdict judge_probe(const Probe& probe) {
    if (std::holds_alternative<Silent>(probe)) return Restart{};
    auto* answered = std::get_if<Answered>(&probe);
    // What remains is `Predates`: the server reacted but gave no version. Without one,
    // `local_daemon_supports` denies every feature.
    if (!answered) return Keep{std::nullopt, DaemonMismatch{DaemonMismatch::Predates{}}};
    const auto& v = answered->version;
    if (v.protocol != kProtocol) return Keep{v, DaemonMismatch{DaemonMismatch::Protocol{v}}};
    auto path = wire::control_socket::control_socket_path();
    return Keep{v, path ? control_dialect_at(*path) : MismatchVerdict{DialectUnknown{}}};
}

std::uint64_t daemon_generation() { return DAEMON_GENERATION.load(std::memory_order_acquire); }

// `taken_at` must be read before the connection is made. Read afterwards, it could already belong
// to the successor, and the old server's verdict would be recorded as the new one's.
void land_probe(std::uint64_t taken_at, const Keep& verdict) {
    if (daemon_generation() != taken_at) {
        log::debug(kTarget, "dropping a version verdict taken before the daemon was replaced underneath it");
        return;
    }
    const auto& own_build = wire::protocol::DaemonVersion::current().build;
    // A different build with the same protocol is worth a log line but is no mismatch. An unknown
    // version or an empty build text logs nothing.
    auto build_note = [&] {
        if (verdict.version && !verdict.version->build.empty() && verdict.version->build != own_build)
            log::info(kTarget,
                      "daemon build {} differs from this build {}; keeping it so its panes survive the upgrade — "
                      "Settings offers the restart",
                      verdict.version->build, own_build);
    };
    // Stored whatever the dialect check found, so the feature and build queries work even when the
    // control versions differ.
    note_local_daemon(verdict.version);
    if (std::holds_alternative<DialectMatch>(verdict.mismatch)) {
        build_note();
        settle_daemon_mismatch(std::nullopt);
        return;
    }
    // An earlier mismatch note is left standing here, because an unanswered dialect check does not
    // disprove it.
    if (std::holds_alternative<DialectUnknown>(verdict.mismatch)) return build_note();
    const auto& note = std::get<DaemonMismatch>(verdict.mismatch);
    if (std::holds_alternative<DaemonMismatch::Predates>(note.kind)) {
        log::warn(kTarget, "daemon predates protocol versioning; keeping it and deferring to the user");
    } else if (auto* p = std::get_if<DaemonMismatch::Protocol>(&note.kind)) {
        log::warn(kTarget, "daemon (build {}) speaks protocol {}, this build needs {}; keeping it and deferring to the user",
                  p->version.build, p->version.protocol, kProtocol);
    } else if (auto* c = std::get_if<DaemonMismatch::ControlDialect>(&note.kind)) {
        log::warn(kTarget,
                  "daemon (build {}) speaks control v{}, this build speaks v{}; its machine tree is out of reach "
                  "until it restarts",
                  c->build, c->theirs, c->ours);
    }
    settle_daemon_mismatch(note);
}

void settle_daemon_mismatch(std::optional<DaemonMismatch> note) {
    std::lock_guard lock(g_mismatch_mu);
    MISMATCHED_DAEMON = std::move(note);
}

// Hands the note out once; a second call gets nothing until another mismatch is settled.
std::optional<DaemonMismatch> take_mismatched_daemon() {
    std::lock_guard lock(g_mismatch_mu);
    return std::exchange(MISMATCHED_DAEMON, std::nullopt);
}

// Names the server's build only when the protocol matches and the builds differ. A protocol
// mismatch is reported through the mismatch note instead.
std::optional<std::string> local_daemon_stale_build() {
    std::lock_guard lock(g_local_mu);
    if (LOCAL_DAEMON && LOCAL_DAEMON->protocol == kProtocol && !LOCAL_DAEMON->build.empty() &&
        LOCAL_DAEMON->build != wire::protocol::DaemonVersion::current().build)
        return LOCAL_DAEMON->build;
    return std::nullopt;
}

std::filesystem::path server_executable() { return platform::proc_info::server_program(); }

void note_local_daemon(std::optional<wire::protocol::DaemonVersion> version) {
    std::lock_guard lock(g_local_mu);
    LOCAL_DAEMON = std::move(version);
}

// Returns a copy made under the lock, so a caller can keep it while another thread records a new
// version.
std::optional<wire::protocol::DaemonVersion> local_daemon() {
    std::lock_guard lock(g_local_mu);
    return LOCAL_DAEMON;
}

bool local_daemon_supports(std::string_view feature) {
    std::lock_guard lock(g_local_mu);
    return LOCAL_DAEMON && std::ranges::find(LOCAL_DAEMON->features, feature) != LOCAL_DAEMON->features.end();
}

// `Silent` means no request could be sent or no reply came within a second. A closed connection or
// a different message gives `Predates`: something is alive there but does not know the version
// request.
Probe query_daemon_version(wire::transport::UnixStream& stream) {
    (void)stream.set_read_timeout(1000ms);
    if (!wire::protocol::ClientMsg(wire::protocol::ClientMsg::Version{}).encode(stream)) return Silent{};
    auto reply = wire::protocol::DaemonMsg::read(stream);
    if (!reply) {
        auto kind = reply.error().kind();
        // A read timeout on a socket can surface as either kind, depending on how the system
        // reports it.
        if (kind == base::ErrorKind::TimedOut || kind == base::ErrorKind::WouldBlock) return Silent{};
        return Predates{};
    }
    if (auto* v = reply->get<wire::protocol::DaemonMsg::Version>()) return Answered{v->version};
    return Predates{};
}

// Drops one ".exe" ending in any letter case and compares the rest exactly: "lorv.EXE" equals
// "lorv", but "Lorv" does not.
bool exe_names_equal(std::string_view a, std::string_view b) {
    auto strip = [](std::string_view s) {
        // Without this check a name shorter than four characters would make the offset below wrap
        // around.
        if (s.size() >= 4) {
            auto tail = s.substr(s.size() - 4);
            bool exe = true;
            for (std::size_t i = 0; i < 4; ++i)
                if (std::tolower(static_cast<unsigned char>(tail[i])) != ".exe"[i]) exe = false;
            if (exe) s.remove_suffix(4);
        }
        return s;
    };
    return strip(a) == strip(b);
}

// Prefers the executable's path and falls back to the short command name. Linux cuts that name to
// 15 characters, which the longest name in the list below, "lorv-server" with 11, still fits.
Identity process_identity(int pid) {
    std::string name;
    if (auto path = platform::proc_info::exe_path(pid); path && !last_component(*path).empty()) {
        name = last_component(*path);
    } else {
        if (pid <= 0) return Identity::Unreadable;
        auto st = platform::proc_info::stat(pid);
        if (!st || st->comm.empty()) return Identity::Unreadable;
        name = st->comm;
    }
    // This program's own file name counts too, so a server started from a renamed copy is still
    // recognised.
    if (auto own = platform::proc_info::exe_path(::getpid()); own && exe_names_equal(last_component(*own), name))
        return Identity::Ours;
    for (std::string_view ours : {"lorv-app", "lorv-server", "lorv"})
        if (exe_names_equal(ours, name)) return Identity::Ours;
    return Identity::Foreign;
}

// True as soon as the process is gone or a zombie. It is checked before the clock, so even a wait
// of zero gives a correct answer for a process that has already ended.
bool wait_for_recorded_exit(int pid, std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (process_running(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kStep);
    }
    return true;
}

// Begins with "; " because it is appended to an error message, and is empty when nobody holds the
// seat. A kill command is suggested only for a pid that was identified as a server.
std::string seat_holder_note() {
    auto holder = singleton::holder_pid();
    if (!holder) return {};
    int pid = static_cast<int>(*holder);
    if (!process_running(pid))
        return fmt::format("; the server seat is still held, but its recorded pid {} is no longer alive — find the "
                           "holder of daemon.lock before killing anything",
                           pid);
    switch (process_identity(pid)) {
        case Identity::Ours:
            return fmt::format("; the server seat is still held by pid {}, which could not be reaped — `kill {}` and "
                               "retry",
                               pid, pid);
        case Identity::Foreign:
            return fmt::format("; the server seat is still held, but its recorded pid {} now names an unrelated "
                               "process — find the holder of daemon.lock before killing anything",
                               pid);
        case Identity::Unreadable:
            break;
    }
    return fmt::format("; the server seat is still held by pid {}, whose executable can no longer be read — likely "
                       "a stranded server; check it with `ps -p {}` before killing it",
                       pid, pid);
}

// Ends the given or recorded server, by force if needed, and clears its records. A signal is sent
// only to a live process that runs one of our executables and holds the seat. The call can block
// for about 8 seconds: 6 after SIGTERM and 2 after SIGKILL.
void reap_recorded_daemon(std::optional<std::uint32_t> given) {
    // A pid read from a stale record is signalled only while that process
    // holds the seat now: a stale pid file alone may name a reused pid.
    auto holder = singleton::holder_pid();
    auto pid_u = given ? given : recorded_pid();
    if (!pid_u) return;
    int pid = static_cast<int>(*pid_u);
    // Pid 0 would signal our own process group and 1 is the system's first process. For these, for
    // ourselves and for a dead process there is nothing to end, only records to clear.
    if (pid < 2 || pid == ::getpid() || !process_running(pid)) return clear_records();
    switch (process_identity(pid)) {
        // The number has been reused by an unrelated program, so the record is worthless and the
        // process is left alone.
        case Identity::Foreign:
            return clear_records();
        case Identity::Unreadable:
            log::warn(kTarget,
                      "recorded daemon pid {} is alive but its executable cannot be identified; keeping its record "
                      "and leaving it alone",
                      pid);
            return;
        case Identity::Ours:
            break;
    }
    if (!holder || static_cast<int>(*holder) != pid) {
        // Not the seat holder: a leftover record of a server that is gone.
        pidfile::remove();
        // Only the pid file goes. The seat's record is left, as it may name a different, living
        // server.
        return;
    }
    log::warn(kTarget, "reaping unreachable daemon (pid {}); its sessions will be hung up", pid);
    ::kill(pid, SIGTERM);
    if (!wait_for_recorded_exit(pid, 6000ms)) {
        ::kill(pid, SIGKILL);
        if (!wait_for_recorded_exit(pid, 2000ms)) {
            log::error(kTarget, "daemon pid {} survived SIGKILL; leaving it behind", pid);
            // The records stay, since the process they name is still there.
            return;
        }
    }
    clear_records();
}

// How long a seat holder that does not answer yet is waited for. A build
// that took over in place (its command line names the hand-off) listens
// only once it has adopted every pane, which on a busy machine takes
// seconds: reaped meanwhile, it would take every shell with it.
std::chrono::milliseconds answer_grace(std::uint32_t holder) {
    // A command line that cannot be read gets the short wait.
    if (auto argv = platform::proc_info::cmdline(static_cast<int>(holder)))
        if (std::ranges::find(*argv, std::string("--handoff")) != argv->end()) return 10s;
    return 1s;
}

// Gives a seat holder time to answer before it is reaped. Any reply, even one without a version,
// ends the function with the server untouched.
void reap_stranded() {
    DAEMON_GENERATION.fetch_add(1);
    if (auto holder = singleton::holder_pid()) {
        // Asked on every step: the holder may be in the middle of its exec.
        const auto since = std::chrono::steady_clock::now();
        // The limit is worked out anew on each pass but always from `since`. A holder whose
        // command line gains the hand-off argument after 0.8 s may take until 10 s after the
        // start, not 10 s more.
        while (std::chrono::steady_clock::now() < since + answer_grace(*holder)) {
            if (auto conn = imp::connect()) {
                auto probe = query_daemon_version(*conn);
                if (!std::holds_alternative<Silent>(probe)) return;
                // The holder accepted the connection but kept silent for the whole read timeout;
                // waiting longer is given up.
                break;
            }
            std::this_thread::sleep_for(kStep);
        }
    }
    reap_recorded_daemon(std::nullopt);
    // Done after the reaping: a killed server leaves its socket file behind, and the new one needs
    // that name.
    if (imp::endpoint_exists()) imp::remove_stale_endpoint();
}

// Returns once a server listens, whether found or newly started. A version mismatch is not an
// error here; it is left as a note for `take_mismatched_daemon`.
Result<void> ensure_running() {
    if (STOPPED_FOR_GOOD.load(std::memory_order_acquire))
        return base::fail(base::ErrorKind::Other, "the server was stopped on purpose and this program is ending");
    if (auto pid = pidfile::read(); pid && *pid >= 5 && static_cast<int>(*pid) != ::getpid()) {
        // A recorded server that is dead makes the version query pointless, so its leftovers are
        // cleared directly.
        if (!process_running(static_cast<int>(*pid))) goto reap;
    }
    {
        // Read before connecting, as `land_probe` requires. The surrounding block is needed too:
        // C++ does not allow the goto above to jump past these initialisations into their scope.
        auto g = daemon_generation();
        if (auto conn = imp::connect()) {
            auto verdict = judge_probe(query_daemon_version(*conn));
            if (auto* keep = std::get_if<Keep>(&verdict)) {
                land_probe(g, *keep);
                return {};
            }
            log::info(kTarget, "daemon did not answer the version handshake; restarting it");
            note_local_daemon(std::nullopt);
        }
    }
reap:
    reap_stranded();
    DAEMON_GENERATION.fetch_add(1);
    // Must come before the start, because the server inherits the environment as it stands at the
    // fork.
    note_parent_shell();
    LORV_TRY_VOID(start_headless());
    // Taken after both increments of this restart, so only a later stop, restart or hand-off makes
    // the verdict below stale.
    auto g2 = daemon_generation();
    LORV_TRY_VOID(wait_listening("daemon did not start listening at"));
    if (auto conn = imp::connect()) {
        auto verdict = judge_probe(query_daemon_version(*conn));
        if (auto* keep = std::get_if<Keep>(&verdict))
            land_probe(g2, *keep);
        else
            note_local_daemon(std::nullopt);
    }
    return {};
}

void stop_when_ending() { STOPPED_FOR_GOOD.store(true, std::memory_order_release); }

void end_as_asked() {
    // The exchange lets a single caller through for each request. It also lowers the flag, so
    // `ensure_running` is allowed again afterwards.
    if (!STOPPED_FOR_GOOD.exchange(false, std::memory_order_acq_rel)) return;
    stop();
}

// Asks the server to shut down and waits for it, then falls back to reaping. If nothing answers at
// the endpoint, the reaping starts at once.
void stop() {
    DAEMON_GENERATION.fetch_add(1);
    // Read before the request, because the records may be gone once the server has shut down, and
    // the process could then no longer be waited for.
    auto recorded = recorded_pid();
    std::optional<int> waited;
    if (recorded && *recorded >= 5 && static_cast<int>(*recorded) != ::getpid()) waited = static_cast<int>(*recorded);
    if (auto conn = imp::connect()) {
        if (wire::protocol::ClientMsg(wire::protocol::ClientMsg::Shutdown{}).encode(*conn)) {
            auto deadline = std::chrono::steady_clock::now() + 6s;
            // Polls until a connection fails, which shows that the endpoint has been released. The
            // process may live on a little longer, hence the separate wait below.
            while (std::chrono::steady_clock::now() < deadline) {
                auto again = imp::connect();
                if (!again) break;
                again->close();
                std::this_thread::sleep_for(kStep);
            }
            if (waited && !wait_for_recorded_exit(*waited, 5000ms))
                log::warn(kTarget, "daemon pid {} released its endpoint but has not exited yet", *waited);
        }
    }
    // If the process has already exited, this only clears the records. If it is still running, it
    // is signalled provided that it holds the seat.
    reap_recorded_daemon(waited ? std::optional<std::uint32_t>(*waited) : std::nullopt);
    if (imp::endpoint_exists()) imp::remove_stale_endpoint();
}

// Asks the running server to replace itself with `exe`, then checks who came back. Success
// requires a version reply with this program's build; a server that returns with another build is
// recorded but reported as an error.
Result<void> hand_off_to(const std::string& exe) {
    auto conn = LORV_TRY(imp::connect());
    // The value after our own increment. If it differs at the end, someone else restarted, stopped
    // or handed off the server meanwhile, and the probe may describe a different one.
    auto g = DAEMON_GENERATION.fetch_add(1) + 1;
    LORV_TRY_VOID(wire::protocol::ClientMsg(wire::protocol::ClientMsg::Handoff{exe}).encode(conn));
    // A refusal comes after the server has asked the new executable for its
    // version (up to 8 s); a hand-off that lands closes the connection at
    // once, so the long wait costs nothing then.
    (void)conn.set_read_timeout(15000ms);
    // A failed read is the expected course, since the connection closes when the hand-off lands.
    // Any message that does arrive means it did not go through.
    if (auto reply = wire::protocol::DaemonMsg::read(conn)) {
        if (auto* err = reply->get<wire::protocol::DaemonMsg::Error>())
            return base::fail(base::ErrorKind::Other, fmt::format("the daemon refused to hand over: {}", err->message));
        return base::fail(base::ErrorKind::InvalidData,
                          fmt::format("unexpected daemon reply to Handoff: {}", reply->debug()));
    }
    conn.close();
    // A connection can still land on the old image's listener while the
    // exec closes it; such a reset one is retried within the same wait.
    auto deadline = std::chrono::steady_clock::now() + 3s;
    Probe probe = Silent{};
    for (;;) {
        LORV_TRY_VOID(wait_listening("the daemon did not start listening again at"));
        if (auto again = imp::connect()) probe = query_daemon_version(*again);
        // Checked after the probe, so at least one is made even if the wait for listening has used
        // up the 3 seconds. A reply without a version is retried as well.
        if (std::holds_alternative<Answered>(probe) || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kStep);
    }
    if (DAEMON_GENERATION.load() != g)
        return base::fail(base::ErrorKind::Other, "the daemon was replaced again while this handoff was landing");
    auto* answered = std::get_if<Answered>(&probe);
    if (!answered) {
        note_local_daemon(std::nullopt);
        return base::fail(base::ErrorKind::Other, "the daemon that came back does not answer the version handshake");
    }
    note_local_daemon(answered->version);
    if (answered->version.build != wire::protocol::DaemonVersion::current().build)
        return base::fail(base::ErrorKind::Other, "the daemon is still running its old build");
    settle_daemon_mismatch(std::nullopt);
    return {};
}

Result<void> hand_off() {
    // Relies on the last noted version, so this refuses too when no server has been probed yet.
    if (!local_daemon_supports("handoff"))
        return base::fail(base::ErrorKind::Unsupported, "the running daemon cannot replace itself in place");
    // The server is given this program's own executable, which is what lets the build comparison
    // in `hand_off_to` succeed.
    auto exe = platform::proc_info::exe_path(::getpid());
    if (!exe) return base::fail(base::ErrorKind::NotFound, "could not locate own executable: unreadable");
    return hand_off_to(*exe);
}

}  // namespace lorv_core::server::spawn
