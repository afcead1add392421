/*
 * Asks the kernel afresh on each call and keeps no state: the group comes from tcgetpgrp,
 * arguments and directory from /proc. A process can exit between two calls, so a failed query
 * gives none rather than an error.
 */
#include "lorv_core/platform/proc_foreground.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "lorv_core/core/text.hpp"

namespace lorv_core::platform::proc_foreground {

namespace {
// An argument area larger than this is cut; the kernel's own limit on the
// arguments is far below it.
constexpr std::size_t kMaxArgs = 4 * 1024 * 1024;
}  // namespace

std::optional<pid_t> foreground_pgid(int tty_fd) {
    if (tty_fd < 0) return std::nullopt;
    pid_t pg = ::tcgetpgrp(tty_fd);
    // -1 reports a failure and 0 names no group; neither may reach a caller that would use it as a
    // process id.
    if (pg <= 0) return std::nullopt;
    return pg;
}

std::optional<std::vector<std::string>> argv_of(pid_t pid) {
    if (pid < 1) return std::nullopt;
    std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string area;
    char buf[4096];
    while (area.size() < kMaxArgs) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        area.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::vector<std::string> argv;
    std::string_view rest = area;
    while (!rest.empty()) {
        // Each argument ends in a NUL: "ls\0-l\0" gives "ls" and "-l". Empty arguments are
        // dropped, so positions can differ from the program's own argv.
        std::size_t nul = rest.find('\0');
        std::string_view word = rest.substr(0, nul);
        if (!word.empty()) argv.push_back(core::text::lossy(word));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    if (argv.empty()) return std::nullopt;
    return argv;
}

std::optional<std::string> cwd_of(pid_t pid) {
    if (pid < 1) return std::nullopt;
    std::string link = "/proc/" + std::to_string(pid) + "/cwd";
    char buf[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    // readlink cuts a long path silently, so a full buffer is treated as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
    std::string out(buf, static_cast<std::size_t>(n));
    if (!core::text::is_valid_utf8(out)) return std::nullopt;
    return out;
}

}  // namespace lorv_core::platform::proc_foreground
