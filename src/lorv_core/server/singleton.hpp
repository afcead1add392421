#pragma once
// The single-server seat of a configuration directory: an exclusive flock on
// "daemon.lock", held through one open descriptor for the server's life.
// The file also records the holder's pid so clients can find the holder.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace lorv_core::server::singleton {

// The seat descriptor of this process, -1 when it holds none.
extern std::atomic<int> HELD;

struct Held {
    int fd = -1;
};
struct Busy {};
struct Failed {
    std::string message;
};
using Claim = std::variant<Held, Busy, Failed>;

Claim claim();
// Takes over a seat descriptor handed across exec.
int adopt(int fd);
// The pid recorded in the lock file, only while the lock is held.
std::optional<std::uint32_t> holder_pid();
void record_holder_pid(int seat);
// Empties the pid record when nobody holds the lock (waits up to 500 ms).
void clear_record_if_free();

}  // namespace lorv_core::server::singleton
