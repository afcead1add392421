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

namespace {

// Where sends carry the flag, it keeps a closed peer from raising SIGPIPE
// (elsewhere set_no_sigpipe does).
#if defined(MSG_NOSIGNAL)
constexpr int kNoSignal = MSG_NOSIGNAL;
#else
constexpr int kNoSignal = 0;
#endif

ssize_t send_iov(int fd, const iovec* iov, int count, int flags) {
    msghdr msg{};
    msg.msg_iov = const_cast<iovec*>(iov);
    msg.msg_iovlen = static_cast<decltype(msg.msg_iovlen)>(count);
    return ::sendmsg(fd, &msg, flags | kNoSignal);
}

}  // namespace

ssize_t gather_send(int fd, const iovec* iov, int count) {
    if (kNoSignal != 0) {
        ssize_t n = send_iov(fd, iov, count, 0);
        if (n >= 0 || errno != ENOTSOCK) return n;
    }
    return ::writev(fd, iov, count);
}

ssize_t gather_send_now(int fd, const iovec* iov, int count) {
    ssize_t n;
    do {
        n = send_iov(fd, iov, count, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace lorv_core::platform
