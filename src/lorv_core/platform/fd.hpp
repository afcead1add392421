#pragma once
// Owned file descriptors. Every descriptor lorv opens is close-on-exec, so a
// spawned child inherits only what it is handed explicitly.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "lorv_core/base/error.hpp"

namespace lorv_core::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) reset(std::exchange(o.fd_, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Both ends close-on-exec.
base::Result<Pipe> make_pipe();

// Reads until end of file, repeating interrupted reads; more than
// `max_bytes` fails with FileTooLarge ("exceeded N bytes") so a file that
// grows while it is read cannot take unbounded memory. Room for
// `expected` bytes is taken at once, so a file of known size is read into
// one buffer of its size.
base::Result<std::string> read_all(int fd, std::size_t max_bytes = static_cast<std::size_t>(-1),
                                   std::size_t expected = 0);

// The whole file at `path` (opened close-on-exec), with read_all's limit.
base::Result<std::string> read_file(const char* path, std::size_t max_bytes = static_cast<std::size_t>(-1));

// The largest configuration or state file read: far above any real one,
// small enough that a wrong file cannot take the memory.
inline constexpr std::size_t kMaxStateFileBytes = std::size_t{64} << 20;

// The whole file at `path` when it is a regular file of at most `max_bytes`.
// It is opened without blocking and looked at before anything is read, so a
// FIFO, a device or a socket put where a configuration or state file
// belongs fails at once (InvalidInput, "not a regular file")
// instead of holding the caller; a larger file fails with FileTooLarge.
base::Result<std::string> read_regular_file(const char* path, std::size_t max_bytes = kMaxStateFileBytes);

// Writes all of `bytes`, repeating short and interrupted writes; a write
// that accepts nothing fails with WriteZero.
base::Result<void> write_all(int fd, std::string_view bytes);

}  // namespace lorv_core::platform
