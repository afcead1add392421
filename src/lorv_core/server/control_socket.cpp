// The control socket: binding it privately where it lives, the probe, and
// the listener thread that gives every accepted connection a thread.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/platform/socket.hpp"
#include "lorv_core/server/control_service.hpp"

namespace lorv_core::server::control_service::sock {

namespace fs = std::filesystem;
using base::Error;
using base::ErrorKind;
using wire::transport::UnixListener;
using wire::transport::UnixStream;

namespace {

constexpr std::string_view kSocketLog = "lorv_core::server";
// The longest path in bytes that is accepted: 103 passes and 104 is refused. This keeps the copy
// inside `sun_path` and leaves room for its terminating zero.
constexpr std::size_t kSunPathMax = 103;

// Every umask change made while binding happens under this lock.
std::mutex UMASK;

Result<UnixListener> bind_private(const fs::path& path) {
    const std::string& s = path.native();
    // A `std::string` may carry a zero byte, but the kernel reads a socket path only up to the
    // first one, so binding would create a shorter name than the one asked for.
    if (s.find('\0') != std::string::npos)
        return base::fail(ErrorKind::InvalidInput, "paths must not contain interior null bytes");
    if (s.size() > kSunPathMax) return base::fail(ErrorKind::InvalidInput, "path must be shorter than SUN_LEN");
    // Zeroed first, so the path copied below without its terminator still ends in a zero byte.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, s.data(), s.size());

    // The umask belongs to the whole process. Two overlapping binds could each save the other's
    // value and leave 077 behind for good. The guard below is declared after this lock, so the old
    // mask is back before the lock is released.
    std::lock_guard lock(UMASK);
    mode_t old = ::umask(077);
    struct Restore {
        mode_t old;
        ~Restore() { ::umask(old); }
    } restore{old};
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::unexpected(Error::last_os());
    // Bind creates the socket file with its mode already cut down by the umask, so other users
    // have no moment in which they could open it between this call and a later chmod.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return std::unexpected(Error::last_os());
    // From here on clients can connect. They wait in the backlog until the listener thread reaches
    // its first accept.
    if (::listen(fd.get(), SOMAXCONN) != 0) return std::unexpected(Error::last_os());
    return UnixListener(std::move(fd));
}

// The socket's directory: the configuration directory and the private
// fallbacks are made private; a directory named through LORV_CONTROL_SOCK
// is created private when missing and otherwise left as the user keeps it.
Result<void> prepare_parent(const fs::path& parent) {
    if (parent == wire::transport::private_temp_dir()) return wire::transport::ensure_private_temp_dir(parent);
    struct stat st {};
    bool missing = ::stat(parent.c_str(), &st) != 0;
    // Any failure of stat counts as missing. If the directory is there but cannot be reached, the
    // creation below reports the error.
    if (missing) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return base::fail(Error::os(ec.value()).context(fmt::format("create {}", parent.string())));
        (void)::chmod(parent.c_str(), 0700);
        return {};
    }
    auto config = config::config_dir();
    if (config && parent == (*config / "control.sock").parent_path()) (void)::chmod(parent.c_str(), 0700);
    return {};
}

}  // namespace

// Returns a listener that is already listening. A name left over from an earlier server is cleared
// first, while one that still answers is reported as AddrInUse and left alone.
Result<UnixListener> bind_control_socket(const fs::path& path) {
    fs::path parent = path.parent_path();
    // A bare file name has an empty parent, which stat could not look up. The socket then lies in
    // the working directory.
    if (parent.empty()) parent = ".";
    LORV_TRY_VOID(prepare_parent(parent));
    struct stat st {};
    // Uses lstat so that a dangling symbolic link is found too; bind fails on any existing name,
    // whatever it points to.
    if (::lstat(path.c_str(), &st) == 0) {
        // A socket file outlives the process that bound it, so its presence proves nothing. Only a
        // successful connect shows that a server is there.
        if (UnixStream::connect_unchecked(path))
            return base::fail(ErrorKind::AddrInUse,
                              fmt::format("a control server is already listening on {}", path.string()));
        (void)::unlink(path.c_str());
    }
    auto listener = LORV_TRY(bind_private(path));
    if (::chmod(path.c_str(), 0600) != 0) return std::unexpected(Error::last_os());
    return listener;
}

// Connects and hangs up without a handshake, so true means that something listens, not that it
// speaks this control version.
bool control_endpoint_answers() {
    auto path = wire::control_socket::control_socket_path();
    if (!path) return false;
    return UnixStream::connect_unchecked(*path).has_value();
}

// Can be called again: after the join the thread is no longer joinable, so the destructor that
// follows an explicit stop returns at once.
void ControlListener::stop() {
    if (!thread_.joinable()) return;
    // Stored before the shutdown, because the loop reads the flag as soon as accept returns. In
    // the other order it could read false and go back to accepting.
    stopping_->store(true);
    // Wakes the accept; the listener thread owns and closes the socket.
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
}

namespace {

void serve_listener_with(UnixListener listener, std::shared_ptr<host::Host> host, Services services,
                         std::shared_ptr<std::atomic<bool>> stopping) {
    for (;;) {
        // Connections of other users are refused inside accept.
        auto conn = listener.accept();
        // Tested before the result, since a stop normally shows up as a failed accept and should
        // not be logged as one. A connection that arrives in the same moment is dropped.
        if (stopping->load()) return;
        if (!conn) {
            base::log::warn(kSocketLog, "control accept failed: {}", conn.error().to_string());
            // One failed or refused connection does not end the service.
            continue;
        }
        // Held through a shared pointer so the lambda stays copyable and can still move the stream
        // out, although its own captures are const.
        auto shared = std::make_shared<UnixStream>(std::move(*conn));
        try {
            // The thread is detached and has its own references to the host and services, so it
            // can outlive both this loop and the listener object.
            base::threads::spawn_named("lorv-control-conn", [shared, host, services] {
                serve_connection(std::move(*shared), host, services);
            }).detach();
        } catch (const std::exception& e) {
            base::log::warn(kSocketLog, "could not start a control connection thread: {}", e.what());
        }
    }
}

}  // namespace

Result<std::unique_ptr<ControlListener>> spawn_control_listener_with(std::shared_ptr<host::Host> host, Services services) {
    (void)wire::control::server_started();
    auto path = LORV_TRY(wire::control_socket::control_socket_path());
    auto listener = LORV_TRY(bind_control_socket(path));
    // Read before the listener is moved into the thread. The number is kept only so that `stop`
    // can wake the accept; it does not own the descriptor.
    int fd = listener.fd();
    // The thread starts before the `ControlListener` exists, so the flag is made here and put into
    // the object afterwards. Without that exchange `stop` would set a flag the loop never reads,
    // and the join would hang.
    auto stopping = std::make_shared<std::atomic<bool>>(false);
    std::thread thread;
    try {
        thread = base::threads::spawn_named(
            "lorv-control-listener",
            [l = std::make_shared<UnixListener>(std::move(listener)), host = std::move(host),
             services = std::move(services), stopping]() mutable {
                serve_listener_with(std::move(*l), std::move(host), std::move(services), stopping);
            });
    } catch (const std::exception& e) {
        return base::fail(ErrorKind::Other, fmt::format("could not start the control listener: {}", e.what()));
    }
    auto out = std::make_unique<ControlListener>(path, fd, std::move(thread));
    out->stopping_ = std::move(stopping);
    return out;
}

}  // namespace lorv_core::server::control_service::sock

namespace lorv_core::server::control_service {

Result<std::unique_ptr<sock::ControlListener>> start_control_service(
    std::shared_ptr<layout::machine::MachineStore> machine, std::shared_ptr<PaneDirectory> panes) {
    Services services = Services::with_machine(std::move(machine));
    // Set before the listener starts: the services are moved into its thread and copied from there
    // for each connection, so a later change here would reach none of them.
    services.panes = std::move(panes);
    return sock::spawn_control_listener_with(host::local::LocalHost::shared(), std::move(services));
}

}  // namespace lorv_core::server::control_service
