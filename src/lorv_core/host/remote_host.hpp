#pragma once
// A machine whose own server is reached over the control channel: every
// operation is one control request answered by that server's local host;
// watch batches and streamed git output come back as pushed events, routed
// by id to their subscribers before anything else sees them. A keepalive
// thread pings a quiet link and closes one that stays silent.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "lorv_core/client/control_client.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::host::remote {

using client::control::ControlClient;
using wire::control::ControlEvent;
using wire::control::ControlHello;
using wire::control::ControlRequest;

// Longest a stream may hold output its consumer has not taken (32 MiB).
inline constexpr std::uint64_t kStreamQueueLimit = 33'554'432;

// The clocks of the link. The defaults are the product's; tests shrink them.
struct Timing {
    // How often the keepalive looks at the link.
    std::chrono::milliseconds tick{1'000};
    // Silence after which the keepalive pings.
    std::chrono::milliseconds ping_after{30'000};
    // Least time between two keepalive pings.
    std::chrono::milliseconds ping_gap{15'000};
    // Silence after which the link is taken for dead and closed.
    std::chrono::milliseconds dead_after{45'000};
    // How long a ping may wait for its answer.
    std::chrono::milliseconds ping_deadline{5'000};
    // Longest wait for the next message of a git stream.
    std::chrono::milliseconds stream_silence{120'000};
    std::uint64_t stream_queue_limit = kStreamQueueLimit;
};

// --- watches ----------------------------------------------------------------------

struct WatchEntry {
    std::vector<std::string> dirs;  // as the caller last named them
    std::shared_ptr<Queue<PathBatch>> queue;
};

// The host's watches by the id the server chose. Shared by the host, its
// watch handles and the event router.
class WatchRegistry {
public:
    // Enters a watch, replacing any entry of that id.
    void insert(std::uint64_t id, WatchEntry entry);
    // Removes the entry and closes its queue, so the subscriber sees the end.
    void remove(std::uint64_t id);
    // The entry's directories become `dirs`, when it still exists.
    void set_dirs(std::uint64_t id, std::vector<std::string> dirs);
    // Routes `watch` and `watch_overflow` (an overflow reports every watched
    // directory as changed); never waits.
    void dispatch(ControlEvent event);

private:
    std::mutex mu_;
    std::unordered_map<std::uint64_t, WatchEntry> entries_;
};

// The handle of a remote watch: changes its directories and, destroyed,
// ends the watch (the subscriber's queue ends even when the link is down).
class RemoteWatch final : public WatchHandle {
public:
    RemoteWatch(std::shared_ptr<ControlClient> client, std::shared_ptr<WatchRegistry> registry, std::uint64_t id);
    ~RemoteWatch() override;
    RemoteWatch(const RemoteWatch&) = delete;
    RemoteWatch& operator=(const RemoteWatch&) = delete;

    base::Result<void> set_dirs(const std::vector<std::string>& dirs) override;

private:
    std::shared_ptr<ControlClient> client_;
    std::shared_ptr<WatchRegistry> registry_;
    std::uint64_t id_;
};

// --- git streams ------------------------------------------------------------------

namespace stream_msg {
struct Chunk {
    std::string bytes;
};
struct End {
    std::optional<std::int32_t> code;
    bool failed = false;  // the server could not run git
};
struct Overflow {};
}  // namespace stream_msg

using GitStreamMsg = std::variant<stream_msg::Chunk, stream_msg::End, stream_msg::Overflow>;

// The registry's side of one stream: where its messages go, and how many
// bytes were posted that the consumer has not taken yet.
struct StreamSink {
    std::shared_ptr<Queue<GitStreamMsg>> queue;
    std::shared_ptr<std::atomic<std::uint64_t>> queued;
};

// The host's running git streams by the id this client chose. Once closed
// (the link went down) it stays closed and takes no new stream.
class GitStreamRegistry {
public:
    explicit GitStreamRegistry(std::uint64_t queue_limit = kStreamQueueLimit) : limit_(queue_limit) {}

    // Enters the sink, replacing any of that id; on a closed registry the
    // sink's queue is closed at once instead.
    void insert(std::uint64_t id, StreamSink sink);
    // Removes the sink of that id and closes its queue.
    void remove(std::uint64_t id);
    // Routes `git_chunk` and `git_end`; never waits. A stream that would
    // hold more than the limit unconsumed loses its sink and gets an
    // overflow mark.
    void dispatch(ControlEvent event);
    // Closes the registry and every stream's queue.
    void close_all();
    std::uint64_t queue_limit() const { return limit_; }

private:
    std::mutex mu_;
    std::unordered_map<std::uint64_t, StreamSink> sinks_;
    bool closed_ = false;
    std::uint64_t limit_;
};

// Removes its stream's sink when destroyed.
class StreamGuard {
public:
    StreamGuard(std::shared_ptr<GitStreamRegistry> registry, std::uint64_t id)
        : registry_(std::move(registry)), id_(id) {}
    ~StreamGuard() { registry_->remove(id_); }
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;

private:
    std::shared_ptr<GitStreamRegistry> registry_;
    std::uint64_t id_;
};

// --- the host ---------------------------------------------------------------------

class RemoteHost final : public Host {
public:
    // Takes over a connected stream whose other end speaks the control
    // channel of the machine's server, sends `hello`, and starts the link's
    // reader and keepalive. The id is the hash of `connection_key`.
    static base::Result<std::shared_ptr<RemoteHost>> over_unix(wire::transport::UnixStream stream,
                                                               std::string_view connection_key,
                                                               const ControlHello& hello, Timing timing = {});

    RemoteHost(const RemoteHost&) = delete;
    RemoteHost& operator=(const RemoteHost&) = delete;

    // The home directory the server announced.
    const std::string& home() const;
    const std::shared_ptr<ControlClient>& client() const { return client_; }

    HostId id() const override { return id_; }
    std::optional<std::chrono::microseconds> link_rtt() const override;
    char separator() const override { return separator_; }
    bool is_absolute(std::string_view path) const override;
    base::Result<std::vector<Entry>> read_dir(const std::string& dir,
                                              const std::optional<std::string>& root) const override;
    base::Result<Meta> stat(const std::string& path) const override;
    bool exists(const std::string& path) const override;
    base::Result<std::string> read_file(const std::string& path, std::uint64_t max_bytes) const override;
    base::Result<std::string> canonicalize(const std::string& path) const override;
    base::Result<std::vector<SearchHit>> search(const std::vector<std::string>& roots, std::string_view query,
                                                std::size_t limit, std::size_t max_dirs,
                                                bool show_hidden) const override;
    base::Result<Meta> write_file(const std::string& path, std::string_view bytes) const override;
    base::Result<void> create_file_new(const std::string& path) const override;
    base::Result<void> create_dir(const std::string& path, bool recursive) const override;
    base::Result<void> rename(const std::string& from, const std::string& to) const override;
    base::Result<void> remove(const std::string& path, bool recursive) const override;
    base::Result<std::optional<std::string>> repo_root(const std::string& path) const override;
    base::Result<Output> git(const std::string& dir, const std::vector<std::string>& args) const override;
    base::Result<Output> git_with_deadline(const std::string& dir, const std::vector<std::string>& args,
                                           std::chrono::milliseconds deadline) const override;
    base::Result<std::optional<std::int32_t>> git_lines(const std::string& dir, const std::vector<std::string>& args,
                                                        const LineCallback& on_line) const override;
    base::Result<config::shells::ShellInventory> shells() const override;
    base::Result<WatchSub> watch(const std::vector<std::string>& dirs) const override;
    bool is_connected() const override;
    std::shared_ptr<const wire::protocol::PaneProcs> pane_procs(std::uint64_t pane_id) const override;

private:
    RemoteHost(std::shared_ptr<ControlClient> client, std::shared_ptr<WatchRegistry> watches,
               std::shared_ptr<GitStreamRegistry> streams, HostId id, Timing timing);

    // Sends the request with its kind's default deadline and no blob;
    // success only on an acknowledgement.
    base::Result<void> expect_unit(ControlRequest request) const;

    std::shared_ptr<ControlClient> client_;
    std::shared_ptr<WatchRegistry> watches_;
    std::shared_ptr<GitStreamRegistry> streams_;
    HostId id_;
    mutable std::atomic<std::uint64_t> next_stream_{1};
    char separator_ = '/';
    Timing timing_;
};

// Each path as UTF-8 text, invalid sequences replaced by U+FFFD.
std::vector<std::string> wire_paths(const std::vector<std::string>& paths);

// Starts the detached keepalive thread `lorv-control-keepalive`; it holds
// the client only weakly and ends with it or with the link. False when the
// thread could not be started (the host then works without it).
bool spawn_keepalive(std::weak_ptr<ControlClient> client, Timing timing);

// A duration as the link's log lines show it: "45.25s", "300ms", "12µs".
std::string duration_debug(std::chrono::nanoseconds d);

}  // namespace lorv_core::host::remote
