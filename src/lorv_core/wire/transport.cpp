/*
 * Works out where a per-user Unix stream socket lives, binds or connects to it, and moves bytes
 * over it. The path is derived afresh on each call from the configuration directory and, when that
 * is too long, from XDG_RUNTIME_DIR and TMPDIR, so a server and its clients must see the same
 * values to meet. A server clears the endpoint first, because bind fails on a path that exists,
 * then settles the directory's privacy before the socket is created in it. A client connects first
 * and checks the peer afterwards. Both sides compare the peer's uid with the effective uid before
 * a stream is handed out.
 */
#include "lorv_core/wire/transport.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lorv_core/base/hash.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/fs.hpp"
#include "lorv_core/platform/socket.hpp"

namespace lorv_core::wire::transport {

namespace fs = std::filesystem;
using base::Error;
using base::ErrorKind;

namespace {

constexpr std::string_view kTarget = "lorv_core::wire";
constexpr const char* kNoConfigDir = "could not resolve daemon socket path (no config dir)";

std::string display(const fs::path& p) {
    // Bytes that are not UTF-8 show as U+FFFD.
    std::string out;
    const std::string& s = p.native();
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length of the sequence: 0xE2 >> 4 is 14, so three
        // bytes. A stray continuation byte such as 0x80 matches no case and gets 0.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2
                                   : (c >> 4) == 14  ? 3
                                   : (c >> 3) == 30  ? 4
                                                     : 0;
        // The bound is checked before the continuation bytes are looked at, so a sequence cut off
        // at the end of the path is not read past it.
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        if (ok) {
            out.append(s, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so decoding picks up again at the very next one: 'a',
            // 0xFF, 'b' shows as 'a', U+FFFD, 'b'.
            ++i;
        }
    }
    return out;
}

// A variable set to the empty string counts as unset, so an empty TMPDIR still leads to /tmp. The
// value is copied, so it does not depend on the environment staying unchanged.
std::optional<std::string> env_nonempty(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

fs::path temp_dir() { return fs::path(env_nonempty("TMPDIR").value_or("/tmp")); }

fs::path private_temp_dir_impl() { return temp_dir() / fmt::format("lorv-{}", ::geteuid()); }

// unsafe_dir yields a reason when it objects and nothing when the directory will do, so a value
// here means the directory is passed over. Callers then fall back to the temporary directory.
std::optional<fs::path> runtime_dir() {
    auto dir = env_nonempty("XDG_RUNTIME_DIR");
    if (!dir || platform::unsafe_dir(*dir, platform::DirShare::Private, true)) return std::nullopt;
    return fs::path(*dir);
}

// Creates the private temporary directory if needed, and refuses one that
// someone else made or opened up.
Result<void> ensure_private_temp_dir_impl(const fs::path& dir) {
    // EEXIST is let through because the directory is normally there from an earlier run. Whether
    // it can be used is decided by the check below, which runs in both cases.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(Error::last_os(fmt::format("create {}", display(dir))));
    if (auto why = platform::unsafe_dir(dir, platform::DirShare::Private, false))
        return std::unexpected(Error(ErrorKind::PermissionDenied,
                                     fmt::format("refusing {} as this user's private directory: {}", display(dir), *why)));
    return {};
}

Result<sockaddr_un> socket_address(const fs::path& path) {
    // Zeroed up front, so the copied path is followed by a terminating NUL without writing one.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& s = path.native();
    // The kernel reads the path as a C string, so a NUL inside it would name a different socket
    // than the one asked for.
    if (s.find('\0') != std::string::npos) return std::unexpected(Error::os(EINVAL));
    // A path that exactly fills sun_path is refused too, as it would leave no room for the NUL.
    // With a 108-byte sun_path, 107 bytes is the longest that fits.
    if (s.size() >= sizeof addr.sun_path) return std::unexpected(Error::os(ENAMETOOLONG));
    std::memcpy(addr.sun_path, s.data(), s.size());
    return addr;
}

Result<platform::UniqueFd> new_socket() {
#if defined(SOCK_CLOEXEC)
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
#else
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (fd) ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
#endif
    if (!fd) return std::unexpected(Error::last_os());
    // Writing to a peer that has gone should come back as an error to the writer rather than end
    // the process with a signal.
    platform::set_no_sigpipe(fd.get());
    return fd;
}

// Without a timeout the timeval stays zero, which the socket options take as no limit. 1500 ms
// becomes 1 s and 500000 µs.
Result<void> set_timeout(int fd, int option, std::optional<std::chrono::milliseconds> timeout) {
    timeval tv{};
    if (timeout) {
        // A timeout of zero or less is raised to 1 ms, since a zero timeval would mean waiting
        // forever.
        auto ms = std::max<std::int64_t>(timeout->count(), 1);
        tv.tv_sec = static_cast<time_t>(ms / 1000);
        tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    }
    if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) return std::unexpected(Error::last_os());
    return {};
}

}  // namespace

// --- UnixStream ---------------------------------------------------------------

Result<UnixStream> UnixStream::connect_unchecked(const fs::path& path) {
    auto addr = LORV_TRY(socket_address(path));
    auto fd = LORV_TRY(new_socket());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return UnixStream(std::move(fd));
    if (errno != EINTR) return std::unexpected(Error::last_os());
    // An interrupted connect goes on in the background: wait for it to
    // finish and take its outcome.
    for (;;) {
        pollfd p{fd.get(), POLLOUT, 0};
        if (::poll(&p, 1, -1) < 0) {
            // Only the poll is repeated, not the connect: the attempt is already under way, and a
            // second call would report on that state instead of starting anew.
            if (errno == EINTR) continue;
            return std::unexpected(Error::last_os());
        }
        // Poll returning says only that the attempt is over. SO_ERROR tells how it went, with 0
        // for success.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return std::unexpected(Error::last_os());
        if (err != 0) return std::unexpected(Error::os(err));
        return UnixStream(std::move(fd));
    }
}

Result<std::pair<UnixStream, UnixStream>> UnixStream::pair() {
    int fds[2];
#if defined(SOCK_CLOEXEC)
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::unexpected(Error::last_os());
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return std::unexpected(Error::last_os());
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
    platform::set_no_sigpipe(fds[0]);
    platform::set_no_sigpipe(fds[1]);
    return std::pair{UnixStream(platform::UniqueFd(fds[0])), UnixStream(platform::UniqueFd(fds[1]))};
}

Result<std::size_t> UnixStream::read_some(std::span<std::uint8_t> out) {
    // A thread blocked in read() on a Unix socket is also woken each time
    // the peer takes in what this side wrote (the socket has room again):
    // a pane's reader at every typed key, a server's connection at every
    // echo. Waiting in poll for input alone spares it those wakes.
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), out.data(), out.size(), MSG_DONTWAIT);
        // Zero is passed on as a success: for a non-empty buffer it means the peer has closed its
        // side.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(Error::last_os());
        // MSG_DONTWAIT gives EAGAIN on a blocking socket as well, so the descriptor's own flag
        // decides: a non-blocking one reports it at once, a blocking one goes on to wait.
        const int flags = ::fcntl(fd_.get(), F_GETFL);
        if (flags < 0 || (flags & O_NONBLOCK)) return std::unexpected(Error::os(EAGAIN));
        // The read time-out set on the socket bounds the wait, as it bounds
        // a blocking read; a read that runs out of time reports WouldBlock.
        timeval tv{};
        socklen_t len = sizeof tv;
        // Poll takes -1 as no limit. It stays so when no read time-out is set, which reads back as
        // zero, or when the option cannot be read.
        int wait_ms = -1;
        // Microseconds are rounded up, so 1 µs waits 1 ms instead of turning into a poll that
        // returns at once; 1 s and 500000 µs give 1500 ms. Waits too long for poll's int are cut
        // to its maximum.
        if (::getsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, &len) == 0 && (tv.tv_sec > 0 || tv.tv_usec > 0))
            wait_ms = static_cast<int>(std::min<std::int64_t>(std::int64_t(tv.tv_sec) * 1000 + (tv.tv_usec + 999) / 1000,
                                                              std::numeric_limits<int>::max()));
        pollfd p{fd_.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, wait_ms);
        // A signal during the wait ends the read with an error; unlike in connect_unchecked, it is
        // not retried here.
        if (ready < 0) return std::unexpected(Error::last_os());
        if (ready == 0) return std::unexpected(Error::os(EAGAIN));
    }
}

// May take fewer bytes than offered; the caller has to go on from the returned count, as write_all
// does.
Result<std::size_t> UnixStream::write_some(std::span<const iovec> bufs) {
    ssize_t n = platform::gather_send(fd_.get(), bufs.data(), static_cast<int>(bufs.size()));
    if (n < 0) return std::unexpected(Error::last_os());
    return static_cast<std::size_t>(n);
}

// On failure part of `bytes` may already be sent, and the error does not say how much, so the
// stream can be left in the middle of a message. A write time-out ends it this way too.
Result<void> UnixStream::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        iovec iov{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
        auto n = write_some(std::span(&iov, 1));
        if (!n) {
            if (n.error().kind() == ErrorKind::Interrupted) continue;
            return std::unexpected(std::move(n.error()));
        }
        // No progress without an error would otherwise repeat this loop forever.
        if (*n == 0) return std::unexpected(Error(ErrorKind::WriteZero, "failed to write whole buffer"));
        bytes = bytes.subspan(*n);
    }
    return {};
}

// read_some does not block in recv, so it reads this option back and applies it to its poll. The
// option belongs to the socket, so clones share it.
Result<void> UnixStream::set_read_timeout(std::optional<std::chrono::milliseconds> timeout) {
    return set_timeout(fd_.get(), SO_RCVTIMEO, timeout);
}

Result<void> UnixStream::set_write_timeout(std::optional<std::chrono::milliseconds> timeout) {
    return set_timeout(fd_.get(), SO_SNDTIMEO, timeout);
}

void UnixStream::set_buffer_sizes(int bytes) {
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

Result<UnixStream> UnixStream::try_clone() const {
    // The lower bound of 3 keeps the copy off the standard streams' numbers even when one of those
    // is closed.
    int fd = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return std::unexpected(Error::last_os());
    return UnixStream(platform::UniqueFd(fd));
}

// Acts on the connection rather than the descriptor, so a thread waiting in read_some on a clone
// wakes up, which closing this descriptor alone would not do.
Result<void> UnixStream::shutdown() {
    if (::shutdown(fd_.get(), SHUT_RDWR) != 0) return std::unexpected(Error::last_os());
    return {};
}

Result<uid_t> UnixStream::peer_uid() const { return platform::peer_uid(fd_.get()); }

Result<void> UnixStream::require_same_user(std::string_view what) const {
    uid_t peer = LORV_TRY(peer_uid());
    // Equality is required, so root is turned away as well unless this process runs as root
    // itself.
    if (peer != ::geteuid())
        return std::unexpected(Error(ErrorKind::PermissionDenied,
                                     fmt::format("{} runs as uid {}, not as this user (uid {})", what, peer,
                                                 ::geteuid())));
    return {};
}

// --- UnixListener -------------------------------------------------------------

Result<UnixStream> UnixListener::accept() {
    for (;;) {
#if defined(__APPLE__)
        platform::UniqueFd fd(::accept(fd_.get(), nullptr, nullptr));
        if (fd) ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
#else
        platform::UniqueFd fd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
#endif
        if (!fd) {
            // A signal, or a client that gave up while queued, concerns no later connection, so
            // waiting goes on. Other failures, such as running out of descriptors, go to the
            // caller.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return std::unexpected(Error::last_os());
        }
        platform::set_no_sigpipe(fd.get());
        // The stream owns the descriptor from here on, so each `continue` below also closes the
        // connection.
        UnixStream stream(std::move(fd));
        auto peer = stream.peer_uid();
        if (!peer) {
            base::log::warn(kTarget, "dropping a connection whose peer is unknown: {}", peer.error().to_string());
            continue;
        }
        if (*peer != ::geteuid()) {
            base::log::warn(kTarget, "refused a connection from uid {}; only uid {} may connect", *peer, ::geteuid());
            continue;
        }
        return stream;
    }
}

Result<UnixListener> bind_path(const fs::path& path) {
    // Adds the path to the message but keeps the error's kind, so callers can still tell causes
    // apart.
    auto fail = [&](const Error& e) {
        return std::unexpected(Error(e.kind(), fmt::format("bind {} failed: {}", display(path), e.to_string())));
    };
    auto addr = socket_address(path);
    if (!addr) return fail(addr.error());
    auto fd = new_socket();
    if (!fd) return fail(fd.error());
    if (::bind(fd->get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) return fail(Error::last_os());
    if (::listen(fd->get(), SOMAXCONN) != 0) return fail(Error::last_os());
    // Until this call the socket has the mode the umask left it, which is why the directory, or
    // the umask set in imp_unix::bind, has to keep others out. A failure is only logged and the
    // listener is still returned.
    if (::chmod(path.c_str(), 0600) != 0)
        base::log::warn(kTarget, "could not chmod 0600 daemon socket {}: {}", display(path),
                        Error::last_os().to_string());
    return UnixListener(std::move(*fd));
}

Result<UnixStream> connect_path(const fs::path& path) {
    auto stream = LORV_TRY(UnixStream::connect_unchecked(path));
    stream.set_buffer_sizes(kClientSocketBuffer);
    // The peer is known only once connected, so the check comes here, before the caller can send
    // anything. On refusal the stream is dropped and with it the connection.
    LORV_TRY_VOID(stream.require_same_user(fmt::format("the server at {}", display(path))));
    return stream;
}

Result<void> clear_endpoint_before_bind(bool force) {
    if (!force && imp_unix::endpoint_exists()) {
        // A leftover socket file with no listener refuses the connection, which tells it from a
        // running server. The probe's own connection is dropped right away.
        if (imp_unix::connect())
            return std::unexpected(
                Error(ErrorKind::Other, fmt::format("daemon already running at {}", imp_unix::endpoint_display())));
    }
    imp_unix::remove_stale_endpoint();
    return {};
}

std::optional<fs::path> private_runtime_dir() { return runtime_dir(); }
fs::path private_temp_dir() { return private_temp_dir_impl(); }
Result<void> ensure_private_temp_dir(const fs::path& dir) { return ensure_private_temp_dir_impl(dir); }

// 15000 ms gives "15s" and 0 gives "0s", while 1500 ms stays "1500ms" because it is no whole
// number of seconds.
std::string duration_text(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
    return fmt::format("{}ms", d.count());
}

// --- the pane socket ----------------------------------------------------------

namespace imp_unix {

std::string fallback_socket_name(const fs::path& config_dir) {
    // The hash keeps servers of different configuration directories apart in one shared directory,
    // while the same directory always leads to the same name. Zero padding fixes the length at 26
    // bytes.
    return fmt::format("lorv-{:016x}.sock", base::fnv1a64(config_dir.native()));
}

std::optional<fs::path> socket_path() {
    auto dir = config::config_dir();
    if (!dir) return std::nullopt;
    fs::path normal = *dir / "daemon.sock";
    // "/daemon.sock" adds 12 bytes, so a directory of 88 bytes still fits the limit of 100 and one
    // of 89 falls back.
    if (normal.native().size() <= kSocketPathLimit) return normal;
    std::string name = fallback_socket_name(*dir);
    auto runtime = runtime_dir();
    fs::path first = (runtime ? *runtime : private_temp_dir()) / name;
    if (first.native().size() <= kSocketPathLimit) return first;
    fs::path second = private_temp_dir() / name;
    if (second.native().size() <= kSocketPathLimit) return second;
    // When both fallbacks are too long the first is returned all the same. If it exceeds sun_path,
    // socket_address reports ENAMETOOLONG, so the user gets an error naming the path.
    return first;
}

bool endpoint_exists() {
    auto path = socket_path();
    struct stat st {};
    return path && ::stat(path->c_str(), &st) == 0;
}

std::string endpoint_display() {
    auto path = socket_path();
    return path ? display(*path) : "<unresolved>";
}

void remove_stale_endpoint() {
    if (auto path = socket_path()) ::unlink(path->c_str());
}

Result<UnixListener> bind() {
    auto path = socket_path();
    if (!path) return std::unexpected(Error(ErrorKind::Other, kNoConfigDir));
    fs::path parent = path->parent_path();
    bool restrict_umask = false;
    if (!parent.empty()) {
        // Compared as the socket path was built, so that a trailing
        // separator in the configured directory does not hide it.
        auto config = config::config_dir();
        if (config && parent == (*config / "daemon.sock").parent_path()) {
            std::error_code ec;
            // The error code is not looked at here: if the directory is still missing, the chmod
            // logs it and the bind fails.
            fs::create_directories(parent, ec);
            // Also tightens a directory that already existed, whose mode create_directories leaves
            // alone.
            if (::chmod(parent.c_str(), 0700) != 0)
                base::log::warn(kTarget, "could not chmod 0700 daemon socket dir {}: {}", display(parent),
                                Error::last_os().to_string());
            // A directory that stays open to others must never see the
            // socket with looser permissions, not even before its chmod.
            restrict_umask = platform::unsafe_dir(parent, platform::DirShare::Private, true).has_value();
        } else if (parent == private_temp_dir()) {
            LORV_TRY_VOID(ensure_private_temp_dir(parent));
        } else if (auto why = platform::unsafe_dir(parent, platform::DirShare::Private, true)) {
            // What remains is the runtime directory. It belongs to the system, so it is only
            // checked, never created or changed.
            return std::unexpected(Error(ErrorKind::PermissionDenied,
                                         fmt::format("refusing {} for the daemon socket: {}", display(parent), *why)));
        }
    }
    if (!restrict_umask) return bind_path(*path);
    // Takes away all but owner read and write, so the socket is created as 0600 at most. The mask
    // applies to the whole process, so it is put back right after the bind, whether that worked or
    // not.
    mode_t old = ::umask(0177);
    auto listener = bind_path(*path);
    ::umask(old);
    return listener;
}

Result<UnixStream> connect() {
    auto path = socket_path();
    if (!path) return std::unexpected(Error(ErrorKind::Other, kNoConfigDir));
    return connect_path(*path);
}

}  // namespace imp_unix

}  // namespace lorv_core::wire::transport
