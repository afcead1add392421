/*
 * Wraps the POSIX calls for opening, reading, writing and closing descriptors, turning failures
 * into Result errors. The two file readers open a path into a UniqueFd, which closes it on every
 * return, and share one read loop that enforces the size limit.
 */
#include "lorv_core/platform/fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace lorv_core::platform {

// Closes what is held before taking `fd`, so `fd` must not be the descriptor already held.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

base::Result<Pipe> make_pipe() {
    int fds[2];
#if defined(__APPLE__)
    if (::pipe(fds) != 0) return std::unexpected(base::Error::last_os("pipe"));
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
    // Sets the flag as the pipe is made, leaving no moment when a fork in another thread could
    // pass the ends on.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(base::Error::last_os("pipe"));
#endif
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

base::Result<std::string> read_all(int fd, std::size_t max_bytes, std::size_t expected) {
    std::string out;
    out.reserve(std::min(expected, max_bytes));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(base::Error::last_os());
        }
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
        // Checked after each append, so exactly `max_bytes` passes: with a limit of 10, a 10-byte
        // file is returned and an 11-byte one fails.
        if (out.size() > max_bytes)
            return base::fail(base::ErrorKind::FileTooLarge, "exceeded " + std::to_string(max_bytes) + " bytes");
    }
}

base::Result<std::string> read_file(const char* path, std::size_t max_bytes) {
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected(base::Error::last_os());
    return read_all(fd.get(), max_bytes);
}

base::Result<std::string> read_regular_file(const char* path, std::size_t max_bytes) {
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return std::unexpected(base::Error::last_os());
    // Asks the open descriptor, not the path, so the file examined is the one read even if the
    // path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(base::Error::last_os());
    if (!S_ISREG(st.st_mode))
        return base::fail(base::ErrorKind::InvalidInput, "not a regular file");
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > max_bytes)
        return base::fail(base::ErrorKind::FileTooLarge, "exceeded " + std::to_string(max_bytes) + " bytes");
    // The size only reserves room; the limit is passed again because the file may have grown
    // since.
    return read_all(fd.get(), max_bytes, static_cast<std::size_t>(st.st_size));
}

base::Result<void> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(base::Error::last_os());
        }
        if (n == 0) return base::fail(base::ErrorKind::WriteZero, "failed to write whole buffer");
        // After a short write of 4 out of 10 bytes, the next call starts at offset 4 with 6 left.
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace lorv_core::platform
