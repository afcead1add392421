#include "lorv_cli/stdio.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace lorv_cli::stdio {

namespace {

std::mutex& out_lock() {
    static std::mutex m;
    return m;
}

// Returns errno of the failed write, or 0.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace

int try_out(std::string_view bytes) {
    std::lock_guard lock(out_lock());
    return write_all(STDOUT_FILENO, bytes);
}

void out(std::string_view bytes) {
    int err = try_out(bytes);
    if (err == 0) return;
    if (err == EPIPE) std::_Exit(0);
    std::string msg = std::string("lorv: writing to stdout: ") + std::strerror(err) + " (os error " +
                      std::to_string(err) + ")\n";
    write_all(STDERR_FILENO, msg);
    std::_Exit(1);
}

void line(std::string_view text) {
    std::string s(text);
    s += '\n';
    out(s);
}

void err_line(std::string_view text) {
    std::string s(text);
    s += '\n';
    write_all(STDERR_FILENO, s);
}

}  // namespace lorv_cli::stdio
