#include "lorv_core/platform/socket.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace lorv_core::platform {

base::Result<uid_t> peer_uid(int fd) {
#if defined(__APPLE__)
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(fd, &uid, &gid) != 0) return std::unexpected(base::Error::last_os("getpeereid"));
    return uid;
#else
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return std::unexpected(base::Error::last_os("SO_PEERCRED"));
    return cred.uid;
#endif
}

void set_no_sigpipe(int fd) {
#if defined(SO_NOSIGPIPE)
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#else
    (void)fd;
#endif
}

ssize_t gather_send(int fd, const iovec* iov, int count) {
#if defined(MSG_NOSIGNAL)
    msghdr msg{};
    msg.msg_iov = const_cast<iovec*>(iov);
    msg.msg_iovlen = static_cast<decltype(msg.msg_iovlen)>(count);
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n >= 0 || errno != ENOTSOCK) return n;
#endif
    return ::writev(fd, iov, count);
}

}  // namespace lorv_core::platform
