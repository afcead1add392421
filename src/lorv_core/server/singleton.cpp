#include "lorv_core/server/singleton.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/fs.hpp"
#include "lorv_core/server/pidfile.hpp"

namespace lorv_core::server::singleton {

std::atomic<int> HELD{-1};

namespace {

constexpr std::string_view kTarget = "lorv_core::server";

std::optional<std::filesystem::path> lock_path() {
    auto dir = config::config_dir();
    if (!dir) return std::nullopt;
    return *dir / "daemon.lock";
}

int flock_retrying(int fd, int op) {
    int rc;
    do rc = ::flock(fd, op);
    while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

Claim claim() {
    auto path = lock_path();
    if (!path) return Failed{"no config directory"};
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    // A link planted in its place would make the server write its pid
    // into whatever file the link names.
    int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return Failed{fmt::format("{} could not be locked: {}", path->string(), std::strerror(errno))};
    if (flock_retrying(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return Busy{};
        return Failed{fmt::format("{} could not be locked: {}", path->string(), std::strerror(err))};
    }
    HELD.store(fd);
    record_holder_pid(fd);
    return Held{fd};
}

int adopt(int fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0)
        base::log::warn(kTarget, "could not restore close-on-exec on the seat descriptor {}: {}", fd,
                        std::strerror(errno));
    HELD.store(fd);
    record_holder_pid(fd);
    return fd;
}

void record_holder_pid(int seat) {
    auto fail = [] {
        base::log::warn(kTarget, "could not record this server's pid in its lock file: {}", std::strerror(errno));
    };
    // The pid replaces the previous holder's in one write, padded with
    // spaces over any longer text, and the file is never emptied first: a
    // client that reads it while a new server adopts the seat in place sees
    // one holder or the other, never nobody, and keeps waiting.
    auto text = std::to_string(::getpid());
    struct stat st {};
    if (::fstat(seat, &st) == 0 && st.st_size > static_cast<off_t>(text.size()))
        text.append(static_cast<std::size_t>(st.st_size) - text.size(), ' ');
    std::size_t done = 0;
    while (done < text.size()) {
        auto n = ::pwrite(seat, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail();
        if (n == 0) {
            base::log::warn(kTarget, "could not record this server's pid in its lock file: {}",
                            "failed to write whole buffer");
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    if (platform::full_sync(seat) != 0) fail();
}

std::optional<std::uint32_t> holder_pid() {
    auto path = lock_path();
    if (!path) return std::nullopt;
    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<std::uint32_t> out;
    if (flock_retrying(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        std::string text;
        char buf[256];
        for (;;) {
            auto n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        if (auto pid = pidfile::parse(text); pid && *pid > 1) out = pid;
    }
    ::close(fd);
    return out;
}

void clear_record_if_free() {
    auto path = lock_path();
    if (!path) return;
    int fd = ::open(path->c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        if (flock_retrying(fd, LOCK_EX | LOCK_NB) == 0) {
            int rc;
            do rc = ::ftruncate(fd, 0);
            while (rc != 0 && errno == EINTR);
            ::flock(fd, LOCK_UN);
            break;
        }
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
}

}  // namespace lorv_core::server::singleton
