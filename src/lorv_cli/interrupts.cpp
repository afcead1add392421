#include "lorv_cli/interrupts.hpp"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lorv_cli {

using lorv_core::base::Error;
using lorv_core::base::Result;

namespace {

// The three signals, less those this process ignores: a blocked signal is
// queued even when ignored, and would otherwise end the command.
sigset_t watched() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&set, sig);
    }
    return set;
}

}  // namespace

Result<Interrupts> Interrupts::watch() {
    sigset_t read = watched();
    sigset_t held = read;
    sigaddset(&held, SIGPIPE);
    Interrupts out;
    if (int err = ::pthread_sigmask(SIG_BLOCK, &held, &out.old_mask_); err != 0)
        return std::unexpected(Error::os(err, "holding back SIGINT, SIGTERM, SIGHUP and SIGPIPE"));
    out.restore_ = true;
    out.fd_ = ::signalfd(-1, &read, SFD_CLOEXEC | SFD_NONBLOCK);
    if (out.fd_ < 0) return std::unexpected(Error::last_os("reading signals"));
    return out;
}

Interrupts::Interrupts(Interrupts&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), restore_(std::exchange(other.restore_, false)), old_mask_(other.old_mask_) {}

Interrupts::~Interrupts() {
    if (fd_ >= 0) ::close(fd_);
    if (restore_) ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

std::optional<int> Interrupts::take() {
    if (fd_ < 0) return std::nullopt;
    signalfd_siginfo info{};
    for (;;) {
        auto n = ::read(fd_, &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
        if (n < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
}

}  // namespace lorv_cli
