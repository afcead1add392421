// A pane's pseudo-terminal master and child process, adopted or spawned,
// and the report of the child's death.

#include "lorv_core/server/pane_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "lorv_core/base/log.hpp"
#include "lorv_core/layout/machine_store.hpp"

namespace lorv_core::server::pane {

using namespace std::chrono_literals;
using base::Error;
using base::Result;

namespace {
// The pane's log target, as the rest of the pane logs.
constexpr std::string_view kChildLog = "lorv_core::server";
}  // namespace

// --- master and child --------------------------------------------------------

platform::pty::TermSize to_term_size(const wire::protocol::WinSize& s) {
    // Pixel sizes are clamped, not wrapped: 300 columns of 250 pixels make 75000 and are given as
    // 65535, where a bare cast would leave 9464. Rows and columns of 0 become 1.
    auto cap = [](unsigned v) { return std::uint16_t(std::min(v, 65535u)); };
    return {std::uint16_t(std::max<unsigned>(s.rows, 1)), std::uint16_t(std::max<unsigned>(s.cols, 1)),
            cap(unsigned(s.cols) * s.cell_w), cap(unsigned(s.rows) * s.cell_h)};
}

// Takes ownership of fd on success alone; a descriptor that is not a terminal is left open and
// stays the caller's. Failing to set close-on-exec is logged and the master is adopted all the
// same.
Result<AdoptedMaster> AdoptedMaster::from_fd(int fd) {
    if (!::isatty(fd)) return base::fail(base::ErrorKind::InvalidInput, fmt::format("descriptor {} is not a terminal", fd));
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0)
        base::log::warn(kChildLog, "could not restore close-on-exec on adopted pty {}: {}", fd,
                        Error::last_os().to_string());
    return AdoptedMaster(platform::UniqueFd(fd));
}

Result<void> AdoptedMaster::resize(const wire::protocol::WinSize& size) {
    return platform::pty::set_size(fd_.get(), to_term_size(size));
}
Result<platform::pty::TermSize> AdoptedMaster::size() const { return platform::pty::get_size(fd_.get()); }
Result<platform::UniqueFd> AdoptedMaster::clone_reader() const {
    // The copy gets the lowest free number from 3 up, clear of the standard streams, and carries
    // close-on-exec from the start. It shares file status flags such as O_NONBLOCK with the
    // master.
    int fd = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return std::unexpected(Error::last_os("could not clone the pty reader"));
    return platform::UniqueFd(fd);
}
Result<platform::UniqueFd> AdoptedMaster::take_writer() const {
    int fd = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return std::unexpected(Error::last_os("could not take the pty writer"));
    return platform::UniqueFd(fd);
}
std::optional<int> AdoptedMaster::foreground_group() const { return platform::pty::foreground_group(fd_.get()); }

// Empty while the child still runs, which takes WNOHANG in flags. Once a code is recorded it is
// returned without another waitpid, as the pid may have been reused by then.
Result<std::optional<int>> AdoptedChild::reap(int flags) {
    if (exited_) return exited_;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, flags);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return std::optional<int>{};
    if (r < 0) {
        // ECHILD means there is no child left to wait for and its status cannot be had, so the
        // exit is recorded as code 0 instead of failing.
        if (errno != ECHILD) return std::unexpected(Error::last_os("waitpid"));
        exited_ = 0;
    } else if (WIFSTOPPED(status)) {
        exited_ = 0;
    } else {
        exited_ = platform::pty::exit_code_of(status);
    }
    reaped_.store(true);
    return exited_;
}

Result<int> AdoptedChild::wait() {
    for (;;) {
        auto r = reap(0);
        if (!r) return std::unexpected(r.error());
        if (*r) return **r;
    }
}

Result<void> AdoptedChild::kill() {
    // A reaped child's pid may name another process, so no signal is sent after that. ESRCH below
    // counts as success, the process being gone already.
    if (reaped_.load()) return {};
    if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return std::unexpected(Error::last_os("kill"));
    return {};
}

// --- death -------------------------------------------------------------------

std::optional<int> DeathReporter::probe() {
    std::lock_guard lock(probe_mu_);
    return status_probe_ ? status_probe_() : std::nullopt;
}

void DeathReporter::report(std::mutex& state_mu, PaneState& state, const std::atomic<bool>& killed,
                           std::optional<int> code) {
    // The first report wins; later calls change nothing, whatever code they bring.
    if (reported_.exchange(true)) return;
    bool controlled = false;
    std::uint64_t pane_id = 0;
    {
        std::lock_guard lock(state_mu);
        state.alive = false;
        state.exit_code = code;
        if (!killed.load()) notify(state, DaemonMsg::Exited{code});
        // Copied out under the lock, so that the store and the exit hook below run without holding
        // state_mu.
        controlled = state.controller.has_value();
        pane_id = state.pane_id;
    }
    if (auto store = layout::machine::observed_store()) store->note_pane_exited(pane_id);
    if (!killed.load() && !controlled) {
        std::function<void()> hook;
        {
            std::lock_guard lock(exit_mu_);
            // Taken out under exit_mu_ and called after its release, so the hook runs at most once
            // and may take that lock itself.
            hook = std::exchange(on_exit_, nullptr);
        }
        if (hook) hook();
    }
}

}  // namespace lorv_core::server::pane
