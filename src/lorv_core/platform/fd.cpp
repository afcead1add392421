#include "lorv_core/platform/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace lorv_core::platform {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

core::Result<Pipe> make_pipe() {
    int fds[2];
#if defined(__APPLE__)
    if (::pipe(fds) != 0) return std::unexpected(core::Error::last_os("pipe"));
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(core::Error::last_os("pipe"));
#endif
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace lorv_core::platform
