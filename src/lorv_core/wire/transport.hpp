#pragma once
// The pane socket: where it lives, how the server binds it and a client
// reaches it, and the Unix stream both sides speak frames over.
//
// Sockets only ever live in directories private to the user, and both ends
// check who is at the other end: the server drops connections from other
// users, a client refuses a server run by another user.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "lorv_core/base/error.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/wire/frame.hpp"

namespace lorv_core::wire::transport {

using base::Result;

// Send and receive buffer size of a client's connection (256 KiB).
inline constexpr int kClientSocketBuffer = 262144;
// The normal socket path is used up to this length; longer ones fall back
// to a short hashed name in a runtime or temporary directory.
inline constexpr std::size_t kSocketPathLimit = 100;

// A connected, blocking Unix stream socket (close-on-exec).
class UnixStream final : public protocol::ByteReader, public protocol::ByteWriter {
public:
    UnixStream() = default;
    explicit UnixStream(platform::UniqueFd fd) : fd_(std::move(fd)) {}

    // Connects to `path` without checking the peer.
    static Result<UnixStream> connect_unchecked(const std::filesystem::path& path);
    // A connected pair (tests and in-process links).
    static Result<std::pair<UnixStream, UnixStream>> pair();

    int fd() const { return fd_.get(); }
    explicit operator bool() const { return static_cast<bool>(fd_); }
    void close() { fd_.reset(); }

    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    Result<std::size_t> write_some(std::span<const iovec> bufs) override;
    // Writes all of `bytes`, repeating short and interrupted writes.
    Result<void> write_all(std::span<const std::uint8_t> bytes);

    // None blocks without a limit; a read that runs out of time reports
    // WouldBlock.
    Result<void> set_read_timeout(std::optional<std::chrono::milliseconds> timeout);
    Result<void> set_write_timeout(std::optional<std::chrono::milliseconds> timeout);
    // Send and receive buffer sizes; failures are ignored.
    void set_buffer_sizes(int bytes);
    // A second descriptor of the same connection (close-on-exec, >= 3).
    Result<UnixStream> try_clone() const;
    // Shuts the connection down both ways, for every descriptor of it.
    Result<void> shutdown();
    Result<uid_t> peer_uid() const;
    // Fails unless the peer runs as this process's effective user.
    Result<void> require_same_user(std::string_view what) const;

private:
    platform::UniqueFd fd_;
};

// A listening Unix socket whose accept only hands out connections from this
// process's own user.
class UnixListener {
public:
    UnixListener() = default;
    explicit UnixListener(platform::UniqueFd fd) : fd_(std::move(fd)) {}

    // Waits for the next connection of this user; others are logged and
    // closed.
    Result<UnixStream> accept();
    int fd() const { return fd_.get(); }

private:
    platform::UniqueFd fd_;
};

// Creates the socket at `path`, listens, and sets it to 0600. The caller
// makes sure the directory is private. Errors read "bind {path} failed: …".
Result<UnixListener> bind_path(const std::filesystem::path& path);

// Connects to the socket at `path`, sets 256 KiB buffers and checks that the
// server runs as this user.
Result<UnixStream> connect_path(const std::filesystem::path& path);

// Removes whatever is at the socket path, unless a live server answers
// there and `force` is false ("daemon already running at {endpoint}").
Result<void> clear_endpoint_before_bind(bool force);

// Where a socket whose normal path is too long may go instead: the
// XDG_RUNTIME_DIR when it is a directory private to this user, and the
// private "lorv-{uid}" directory under the temporary directory.
std::optional<std::filesystem::path> private_runtime_dir();
std::filesystem::path private_temp_dir();
// Creates the private temporary directory if needed and refuses one that
// someone else made or opened up.
Result<void> ensure_private_temp_dir(const std::filesystem::path& dir);

// A wait as messages show it: "15s", or "250ms" below whole seconds.
std::string duration_text(std::chrono::milliseconds d);

namespace imp_unix {

// daemon.sock in the configuration directory, or when that is longer than
// 100 bytes "lorv-{fnv1a64 of the directory}.sock" in XDG_RUNTIME_DIR (when
// it is a directory private to this user) or in a private "lorv-{uid}"
// directory under the temporary directory. None without a configuration
// directory.
std::optional<std::filesystem::path> socket_path();
bool endpoint_exists();
// The socket path for messages; "<unresolved>" without a configuration
// directory.
std::string endpoint_display();
void remove_stale_endpoint();
// Creates the socket's directory privately and binds the listener.
Result<UnixListener> bind();
Result<UnixStream> connect();

// "lorv-" + 16 lower-case hex digits of FNV-1a 64 over the directory's bytes + ".sock".
std::string fallback_socket_name(const std::filesystem::path& config_dir);

}  // namespace imp_unix

}  // namespace lorv_core::wire::transport
