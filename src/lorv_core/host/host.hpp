#pragma once
// Access to one machine: this computer, a remote server, or plain SSH.

#include <chrono>
#include <compare>
#include <mutex>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/channel.hpp"
#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/wire/file_records.hpp"

// Defined with the pane protocol; hosts only pass it through.
namespace lorv_core::wire::protocol {
struct PaneProcs;
}

namespace lorv_core::host {

// Hosts are told apart by the identity of the machine they reach.
using config::HostId;

// The records of a machine's files and commands travel the control channel.
using wire::files::Entry;
using wire::files::Meta;
using wire::files::MTime;
using wire::files::Output;
using wire::files::SearchHit;

// The channel between threads (any number of senders, one receiver).
template <class T>
using Queue = base::channel::Channel<T>;

// A running directory watch. Destroying it ends the watch.
class WatchHandle {
public:
    virtual ~WatchHandle() = default;
    // Replaces the set of watched directories.
    virtual base::Result<void> set_dirs(const std::vector<std::string>& dirs) = 0;
};

using PathBatch = std::vector<std::string>;

// The receiving end of a watch's batches of changed paths; dropping it
// closes the queue, so the watch stops sending.
class BatchReceiver {
public:
    explicit BatchReceiver(std::shared_ptr<Queue<PathBatch>> q) : q_(std::move(q)) {}
    BatchReceiver(BatchReceiver&&) = default;
    BatchReceiver& operator=(BatchReceiver&&) = default;
    ~BatchReceiver() {
        if (q_) q_->close();
    }
    std::optional<PathBatch> recv() { return q_->recv(); }
    std::optional<PathBatch> recv_until(std::chrono::steady_clock::time_point until, bool* timed_out = nullptr) {
        return q_->recv_until(until, timed_out);
    }
    std::optional<PathBatch> try_recv() { return q_->try_recv(); }
    // How a receiver on an event loop hears of batches (`Channel::set_waker`).
    void set_waker(std::function<void()> wake) { q_->set_waker(std::move(wake)); }
    // A second receiving end of the same channel; dropping either closes it.
    BatchReceiver share() const { return BatchReceiver(q_); }

private:
    std::shared_ptr<Queue<PathBatch>> q_;
};

// What a successful `watch` returns: the batches and the handle.
struct WatchSub {
    BatchReceiver batches;
    std::unique_ptr<WatchHandle> handle;
};

using LineCallback = std::function<void(std::string_view line)>;
using ChunkCallback = std::function<void(std::string_view chunk)>;

// base + separator + name, unless base is empty or already ends in the
// separator or '/'.
std::string default_join(std::string_view base, std::string_view name, char separator);

// The operations of one machine that its files, git, watches and shells are
// reached through. Implementations are shared between threads; every
// operation except id, separator, join, is_absolute and is_connected may
// block, so the interface calls them off its main thread.
class Host {
public:
    virtual ~Host() = default;

    virtual HostId id() const = 0;
    // How long the link last took to answer a ping; none without a link.
    virtual std::optional<std::chrono::microseconds> link_rtt() const { return std::nullopt; }
    virtual char separator() const = 0;
    virtual std::string join(std::string_view base, std::string_view name) const {
        return default_join(base, name, separator());
    }
    virtual bool is_absolute(std::string_view path) const = 0;
    // Entries of one directory; `root`, when given, is the repository whose
    // ignore rules decide `ignored`.
    virtual base::Result<std::vector<Entry>> read_dir(const std::string& dir,
                                                      const std::optional<std::string>& root) const = 0;
    virtual base::Result<Meta> stat(const std::string& path) const = 0;
    // True exactly when `stat` succeeds.
    virtual bool exists(const std::string& path) const { return stat(path).has_value(); }
    // The whole file; a file longer than `max_bytes` is refused.
    virtual base::Result<std::string> read_file(const std::string& path, std::uint64_t max_bytes) const = 0;
    // Absolute, with every link, "." and ".." resolved.
    virtual base::Result<std::string> canonicalize(const std::string& path) const = 0;
    // Entries under the roots whose names contain `query` (case-insensitive).
    virtual base::Result<std::vector<SearchHit>> search(const std::vector<std::string>& roots, std::string_view query,
                                                        std::size_t limit, std::size_t max_dirs,
                                                        bool show_hidden) const = 0;
    // Creates or truncates the file; returns the written file's metadata.
    virtual base::Result<Meta> write_file(const std::string& path, std::string_view bytes) const = 0;
    // Fails when anything already exists at the path.
    virtual base::Result<void> create_file_new(const std::string& path) const = 0;
    virtual base::Result<void> create_dir(const std::string& path, bool recursive) const = 0;
    virtual base::Result<void> rename(const std::string& from, const std::string& to) const = 0;
    // A non-empty directory only when `recursive`; a link itself, never its target.
    virtual base::Result<void> remove(const std::string& path, bool recursive) const = 0;
    // Top of the git working tree holding the path; none outside one.
    virtual base::Result<std::optional<std::string>> repo_root(const std::string& path) const = 0;
    // Runs git in `dir` and waits for it.
    virtual base::Result<Output> git(const std::string& dir, const std::vector<std::string>& args) const = 0;
    // As `git`; a host behind a link waits at most `deadline` for the answer.
    virtual base::Result<Output> git_with_deadline(const std::string& dir, const std::vector<std::string>& args,
                                                   std::chrono::milliseconds deadline) const {
        (void)deadline;
        return git(dir, args);
    }
    // Runs git and hands each line of its standard output to `on_line`, on
    // the calling thread, cut by the git layer's line splitter. Returns the
    // exit code (nullopt when a signal ended git). The default runs `git` to
    // completion and splits what it printed.
    virtual base::Result<std::optional<std::int32_t>> git_lines(const std::string& dir,
                                                                const std::vector<std::string>& args,
                                                                const LineCallback& on_line) const;
    // Runs git and hands its standard output to `on_chunk` as it arrives,
    // in pieces cut anywhere, on the calling thread, so that a reader can
    // work while git still prints. Returns as `git_lines`. The default runs
    // `git` to completion and hands on what it printed in one piece.
    virtual base::Result<std::optional<std::int32_t>> git_chunks(const std::string& dir,
                                                                 const std::vector<std::string>& args,
                                                                 const ChunkCallback& on_chunk) const;
    virtual base::Result<config::shells::ShellInventory> shells() const = 0;
    // Watches each directory non-recursively: its entries and itself.
    virtual base::Result<WatchSub> watch(const std::vector<std::string>& dirs) const = 0;
    virtual bool is_connected() const { return true; }
    // Processes and ports of a pane held by the machine's server; null when unknown.
    virtual std::shared_ptr<const wire::protocol::PaneProcs> pane_procs(std::uint64_t pane_id) const {
        (void)pane_id;
        return nullptr;
    }
};

}  // namespace lorv_core::host
