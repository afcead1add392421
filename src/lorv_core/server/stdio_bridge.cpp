#include "lorv_core/server/stdio_bridge.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/logfile.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/wire/control_socket.hpp"
#include "lorv_core/wire/mux_engine.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::server::stdio_bridge {

namespace {

namespace log = base::log;
constexpr std::string_view kLog = "lorv_core::server::stdio_bridge";
constexpr std::size_t kChunk = 64 * 1024;

// Writes all of `n` bytes; false when the descriptor no longer takes them.
bool write_all(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// One read into `buf`: the count, 0 at the end, -1 on an error.
ssize_t read_once(int fd, std::uint8_t* buf) {
    for (;;) {
        ssize_t r = ::read(fd, buf, kChunk);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

// Runs `start` with standard error on the log file, so what it starts holds
// that and not ours: the link's program (an ssh) waits for every holder of
// its standard error before it returns. The bridge keeps its own for its
// last words.
template <class F>
auto with_stderr_on_log(F start) {
    int log_fd = -1;
    if (auto dir = config::config_dir()) log_fd = config::logfile::open_bounded(*dir / "lorv.log", config::logfile::kMaxLogBytes);
    if (log_fd < 0) log_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (log_fd >= 0) {
        ::dup2(log_fd, 2);
        ::close(log_fd);
    }
    auto result = start();
    if (saved >= 0) {
        ::dup2(saved, 2);
        ::close(saved);
    }
    return result;
}

}  // namespace

base::Result<void> copy_both_ways(int in, int out, int sock) {
    std::uint8_t buf[kChunk];
    bool in_open = true;
    std::uint64_t up = 0;
    std::uint64_t down = 0;
    for (;;) {
        pollfd fds[2] = {{sock, POLLIN, 0}, {in_open ? in : -1, POLLIN, 0}};
        int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(base::Error::last_os("poll"));
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read_once(sock, buf);
            if (n <= 0) break;
            if (!write_all(out, buf, static_cast<std::size_t>(n))) break;
            down += static_cast<std::uint64_t>(n);
        }
        if (in_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = read_once(in, buf);
            if (n <= 0) {
                // The client is gone: the server sees its end and closes.
                in_open = false;
                ::shutdown(sock, SHUT_WR);
                continue;
            }
            if (!write_all(sock, buf, static_cast<std::size_t>(n))) break;
            up += static_cast<std::uint64_t>(n);
        }
        if (fds[1].revents & POLLNVAL) in_open = false;
    }
    log::debug(kLog, "bridge closed after {} up / {} down bytes", up, down);
    return {};
}

base::Result<void> run(Socket socket, int in, int out) {
    // The headless server this bridge leads to; started detached when none
    // answers, so it outlives the bridge.
    LORV_TRY_VOID(with_stderr_on_log([] { return spawn::ensure_running(); }));
    wire::transport::UnixStream stream;
    if (socket == Socket::Control) {
        auto path = LORV_TRY(wire::control_socket::control_socket_path());
        stream = LORV_TRY(wire::transport::connect_path(path));
    } else {
        stream = LORV_TRY(wire::transport::imp_unix::connect());
    }
    log::info(kLog, "bridging standard input and output to the {} socket",
              socket == Socket::Control ? "control" : "pane");
    return copy_both_ways(in, out, stream.fd());
}

namespace {

// A channel's socket: the control or the pane socket of the headless
// server, which is started again when it no longer answers.
base::Result<wire::transport::UnixStream> connect_socket(Socket socket) {
    if (socket == Socket::Control) {
        auto path = LORV_TRY(wire::control_socket::control_socket_path());
        return wire::transport::connect_path(path);
    }
    return wire::transport::imp_unix::connect();
}

base::Result<platform::UniqueFd> accept_channel(std::string_view name) {
    Socket socket = Socket::Control;
    if (name == "pane")
        socket = Socket::Pane;
    else if (name != "control")
        return base::fail(base::ErrorKind::InvalidInput, fmt::format("no socket is called \"{}\"", name));
    auto stream = connect_socket(socket);
    if (!stream) {
        LORV_TRY_VOID(with_stderr_on_log([] { return spawn::ensure_running(); }));
        stream = LORV_TRY(connect_socket(socket));
    }
    const int fd = ::fcntl(stream->fd(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return std::unexpected(base::Error::last_os("dup"));
    return platform::UniqueFd(fd);
}

}  // namespace

base::Result<void> run_multiplexed(int in, int out) {
    wire::mux::Bytes hello;
    wire::mux::append(hello, wire::mux::Op::Hello, 0,
                      std::span(reinterpret_cast<const std::uint8_t*>(wire::mux::kHello.data()), wire::mux::kHello.size()));
    if (!write_all(out, hello.data(), hello.size())) return std::unexpected(base::Error::last_os("write"));
    LORV_TRY_VOID(with_stderr_on_log([] { return spawn::ensure_running(); }));
    log::info(kLog, "carrying a multiplexed link to the control and pane sockets");
    wire::mux::Engine engine(in, out, wire::mux::Parser{}, accept_channel);
    return engine.run();
}

}  // namespace lorv_core::server::stdio_bridge
