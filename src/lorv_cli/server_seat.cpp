#include "lorv_cli/server_seat.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include "lorv_core/client/pane.hpp"
#include "lorv_core/core/config.hpp"
#include "lorv_core/daemon/transport.hpp"

namespace lorv_cli::server::seat {

namespace {

void nap_ms(long ms) {
    timespec req{ms / 1000, (ms % 1000) * 1000000};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

bool answers() { return lorv_core::client::pane::PaneClient().version().has_value(); }

}  // namespace

std::optional<pid_t> holder_pid() {
    auto dir = lorv_core::core::config::config_dir();
    if (!dir) return std::nullopt;
    auto path = *dir / "daemon.lock";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    if (!held) ::flock(fd, LOCK_UN);
    ::close(fd);
    if (!held) return std::nullopt;
    std::ifstream in(path);
    long pid = 0;
    if (!(in >> pid) || pid <= 1) return std::nullopt;
    return static_cast<pid_t>(pid);
}

std::string holder_note() {
    auto pid = holder_pid();
    if (!pid) return {};
    std::string p = std::to_string(*pid);
    if (::kill(*pid, 0) != 0 && errno == ESRCH)
        return "; the server seat is still held, but its recorded pid " + p +
               " is no longer alive — find the holder of daemon.lock before killing anything";
    return "; the server seat is still held by pid " + p + ", which could not be reaped — `kill " + p + "` and retry";
}

void stop() {
    using lorv_core::daemon::protocol::ClientMsg;
    if (auto stream = lorv_core::client::pane::PaneClient().open())
        (void)ClientMsg(ClientMsg::Shutdown{}).encode(*stream);
    for (int i = 0; i < 120 && answers(); ++i) nap_ms(50);
    auto pid = holder_pid();
    for (int i = 0; pid && i < 120 && ::kill(*pid, 0) == 0; ++i) nap_ms(50);
    if (!answers()) lorv_core::daemon::transport::imp_unix::remove_stale_endpoint();
}

void reap_stranded() {
    if (!answers()) lorv_core::daemon::transport::imp_unix::remove_stale_endpoint();
}

}  // namespace lorv_cli::server::seat
