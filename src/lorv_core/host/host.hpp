#pragma once
// Access to one machine: this computer, a remote server, or plain SSH.

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/core/error.hpp"

namespace lorv_core::host {

// Identity of a machine in the host registry: 0 is always this computer;
// every other id is the FNV-1a 64 hash of its connection key, never 0.
struct HostId {
    std::uint64_t value = 0;

    static constexpr HostId local() { return HostId{0}; }
    static HostId from_connection_key(std::string_view key);
    bool is_local() const { return value == 0; }
    // "HostId(7)", as logs show it.
    std::string debug() const { return "HostId(" + std::to_string(value) + ")"; }

    auto operator<=>(const HostId&) const = default;
};

// A modification time: whole seconds since the epoch (floor) and the fraction.
struct MTime {
    std::int64_t secs = 0;
    std::uint32_t nanos = 0;
    bool operator==(const MTime&) const = default;
};

struct Meta {
    bool is_dir = false;
    bool is_symlink = false;
    std::uint64_t len = 0;
    std::optional<MTime> mtime;
    bool readonly = false;
    bool operator==(const Meta&) const = default;
};

// One entry of a directory listing.
struct Entry {
    std::string name;
    bool is_dir = false;
    bool is_symlink = false;
    bool ignored = false;
    bool operator==(const Entry&) const = default;
};

// A finished command. `stdout`/`stderr` are macros in C, hence the suffix.
struct Output {
    // Exit code; nullopt when a signal ended the process.
    std::optional<std::int32_t> status;
    std::string stdout_bytes;
    std::string stderr_bytes;

    // Read as UTF-8 (invalid sequences replaced), white space trimmed.
    std::string stdout_trimmed() const;
    std::string stderr_trimmed() const;
};

using LineCallback = std::function<void(std::string_view line)>;

// base + separator + name, unless base is empty or already ends in the
// separator or '/'.
std::string default_join(std::string_view base, std::string_view name, char separator);

// The operations of one machine that its files and git are reached through.
// Implementations are shared between threads; every blocking operation runs
// off the interface thread.
class Host {
public:
    virtual ~Host() = default;

    virtual HostId id() const = 0;
    virtual char separator() const = 0;
    virtual std::string join(std::string_view base, std::string_view name) const {
        return default_join(base, name, separator());
    }
    virtual bool is_absolute(std::string_view path) const = 0;
    // Entries of one directory; `root`, when given, is the repository whose
    // ignore rules decide `ignored`.
    virtual core::Result<std::vector<Entry>> read_dir(const std::string& dir,
                                                      const std::optional<std::string>& root) const = 0;
    virtual core::Result<Meta> stat(const std::string& path) const = 0;
    // True exactly when `stat` succeeds.
    virtual bool exists(const std::string& path) const { return stat(path).has_value(); }
    // The whole file; a file longer than `max_bytes` is refused.
    virtual core::Result<std::string> read_file(const std::string& path, std::uint64_t max_bytes) const = 0;
    virtual core::Result<Meta> write_file(const std::string& path, std::string_view bytes) const = 0;
    virtual core::Result<void> create_dir(const std::string& path, bool recursive) const = 0;
    // Runs git in `dir` and waits for it.
    virtual core::Result<Output> git(const std::string& dir, const std::vector<std::string>& args) const = 0;
    // As `git`; a host behind a link waits at most `deadline` for the answer.
    virtual core::Result<Output> git_with_deadline(const std::string& dir, const std::vector<std::string>& args,
                                                   std::chrono::milliseconds deadline) const {
        (void)deadline;
        return git(dir, args);
    }
    // Runs git and hands each line of its standard output to `on_line`, on
    // the calling thread, cut by the git layer's line splitter. Returns the
    // exit code (nullopt when a signal ended git). The default runs `git` to
    // completion and splits what it printed.
    virtual core::Result<std::optional<std::int32_t>> git_lines(const std::string& dir,
                                                                const std::vector<std::string>& args,
                                                                const LineCallback& on_line) const;
};

}  // namespace lorv_core::host

template <>
struct std::hash<lorv_core::host::HostId> {
    std::size_t operator()(lorv_core::host::HostId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
