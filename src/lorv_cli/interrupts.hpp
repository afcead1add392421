#pragma once
// SIGINT, SIGTERM and SIGHUP held back while `run` streams its command, and
// read from a descriptor instead, so that the client ends the command in its
// pane before it exits in turn. A signal this process ignores stays ignored
// (`nohup lorv run` keeps running when the terminal goes). SIGPIPE is held
// back too, so that a reader of the output that goes away fails the write
// instead of ending the client with the command still running.

#include <signal.h>

#include <optional>

#include "lorv_core/base/error.hpp"

namespace lorv_cli {

class Interrupts {
public:
    // Blocks the signals in the calling thread (the client's only thread
    // while `run` streams) and opens a descriptor that reads the three.
    static lorv_core::base::Result<Interrupts> watch();
    // Restores the mask: a signal still held back (one not taken, or a
    // SIGPIPE) then ends the client as it would have.
    ~Interrupts();
    Interrupts(Interrupts&& other) noexcept;
    Interrupts& operator=(Interrupts&&) = delete;
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // Readable when a signal is waiting.
    int fd() const { return fd_; }
    // The waiting signal, without blocking; none when none is.
    std::optional<int> take();

    // The exit status of a client that a signal ended: 128 + its number.
    static int exit_status(int signal) { return 128 + signal; }

private:
    Interrupts() = default;
    int fd_ = -1;
    bool restore_ = false;
    sigset_t old_mask_{};
};

}  // namespace lorv_cli
