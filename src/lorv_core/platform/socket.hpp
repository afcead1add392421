#pragma once
// Unix-socket calls whose form differs between Linux and macOS: who is at
// the other end of a connection, and sending without SIGPIPE.

#include <sys/types.h>
#include <sys/uio.h>

#include "lorv_core/base/error.hpp"

namespace lorv_core::platform {

// The effective user id of the process at the other end of a connected Unix
// socket (SO_PEERCRED on Linux, getpeereid on macOS).
base::Result<uid_t> peer_uid(int fd);

// Makes a socket report EPIPE instead of raising SIGPIPE on a closed peer
// where that is a socket option (macOS); a no-op where sends carry a flag.
void set_no_sigpipe(int fd);

// One gather write on a socket that never raises SIGPIPE; falls back to a
// plain writev for descriptors that are not sockets. Returns the bytes taken,
// or -1 with errno set.
ssize_t gather_send(int fd, const iovec* iov, int count);

// The same on a socket, taking only what it accepts without waiting
// (interrupted sends are repeated): the bytes taken, or -1 with errno set
// (EAGAIN when it is full).
ssize_t gather_send_now(int fd, const iovec* iov, int count);

}  // namespace lorv_core::platform
