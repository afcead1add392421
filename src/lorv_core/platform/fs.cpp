#include "lorv_core/platform/fs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lorv_core::platform {

int full_sync(int fd) {
    for (;;) {
#if defined(__APPLE__)
        int r = ::fcntl(fd, F_FULLFSYNC);
#else
        int r = ::fsync(fd);
#endif
        if (r == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int sync_directory(const std::filesystem::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int r = full_sync(fd);
    ::close(fd);
    return r;
}

}  // namespace lorv_core::platform
