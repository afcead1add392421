#pragma once
// The server's control service: the control socket and its listener, one
// thread per control connection, a request pool per connection, request
// execution against this machine's host, layout store and panes, git output
// streams, deferred watches, layout subscriptions and the registry of which
// connection holds which workspace.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/worker_pool.hpp"
#include "lorv_core/host/host.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_core/wire/control_events.hpp"
#include "lorv_core/wire/control_replies.hpp"
#include "lorv_core/wire/control_requests.hpp"
#include "lorv_core/wire/link_shutdown.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/control_socket.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::server::control_service {

using base::Result;
using wire::control::Bytes;
using wire::control::ControlEvent;
using wire::control::ControlRequest;
using wire::control::ReplyOk;
using wire::control::WireError;
// The bytes that travel behind a reply (a read file's contents), kept in the
// form the host read them in so they are never copied on their way out.
using ReplyBlob = std::string;

// --- the connection's single writer ------------------------------------------

class Sink {
public:
    explicit Sink(wire::transport::UnixStream writer) : writer_(std::move(writer)) {}

    // Writes one whole frame under the lock; "control connection is closed"
    // (broken pipe) once retired.
    Result<void> send_frame(std::uint8_t kind, std::span<const std::uint8_t> payload);
    // Same, the payload given in two pieces sent as they lie.
    Result<void> send_frame(std::uint8_t kind, std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail);
    // Encodes a pushed event. Encoding errors and write errors are told
    // apart: an encoding error comes back with kind InvalidData.
    Result<void> send_event(const ControlEvent& event);
    // Drops the writer; every later send fails.
    void retire();

private:
    std::mutex mu_;
    std::optional<wire::transport::UnixStream> writer_;
};

// Encodes a pushed event into a frame without sending it.
Result<wire::control::EncodedFrame> encode_event(const ControlEvent& event);

struct Holder {
    std::string token;
    std::string hostname;
    std::shared_ptr<Sink> sink;
    std::shared_ptr<wire::control::LinkShutdown> shutdown;
};

// --- the server's panes as the control service sees them ---------------------

class PaneDirectory {
public:
    virtual ~PaneDirectory() = default;
    virtual std::uint64_t pane_count() const = 0;
    virtual std::vector<wire::protocol::PaneInfo> panes() const = 0;
    virtual std::vector<wire::control::PaneAgentState> agent_states() const = 0;
    // The empty snapshot for a pane the server does not hold.
    virtual wire::protocol::PaneProcs pane_procs(std::uint64_t pane_id) const = 0;
};

// --- workspace attachments -------------------------------------------------------

struct Live {
    std::string workspace;
    std::string token;
    std::string hostname;
    std::shared_ptr<Sink> sink;
    std::shared_ptr<wire::control::LinkShutdown> shutdown;
    std::uint64_t conn = 0;
    bool close_on_preempt = false;
};

struct GuiLive {
    std::shared_ptr<Sink> sink;
    std::uint64_t conn = 0;
};

class AttachRegistry {
public:
    void register_gui(std::uint64_t conn, std::shared_ptr<Sink> sink);
    void unregister_gui(std::uint64_t conn);
    // The interface that registered last.
    std::optional<GuiLive> newest_gui() const;
    // Removes every claim of the workspace, whoever holds it; nobody is told.
    void forget_workspace(const std::string& workspace);
    // Serializes attachment changes across the registry and the layout store.
    std::unique_lock<std::mutex> handover() { return std::unique_lock(handover_lock_); }

    // Removes the claims of connection `conn` whose workspace `which` picks;
    // their workspace texts in list order. The caller holds `handover`.
    std::vector<std::string> take_claims(std::uint64_t conn, const std::function<bool(const std::string&)>& which);

    // For tests and diagnostics: the workspaces claimed, with their holders.
    std::vector<std::pair<std::string, std::uint64_t>> claims() const;

    // Connection `conn` let the workspaces in `released` go (it ended or
    // detached): the interface displaced last from one of them, which
    // still shows it, holds it again; `ended` also forgets what `conn`
    // itself was displaced from. The workspaces handed back, with their
    // holders. The caller holds `handover`.
    std::vector<Live> hand_back(std::uint64_t conn, const std::vector<std::string>& released, bool ended);
    // Connection `conn` no longer shows the workspace it was displaced from.
    void forget_yielded(std::uint64_t conn, const std::string& workspace);

private:
    friend Result<std::optional<std::string>> attach_workspace(const std::shared_ptr<class Conn>& conn,
                                                               const std::string& workspace, bool at_handshake);
    friend void record_early_claim(class Conn& conn, const layout::machine::WorkspaceId& workspace);

    bool is_gui(std::uint64_t conn) const;

    mutable std::mutex live_mu_;
    std::vector<Live> live_;
    // Interfaces displaced from a workspace by another client's claim,
    // oldest first, waiting for that claim to end (under live_mu_).
    std::vector<Live> yielded_;
    mutable std::mutex guis_mu_;
    std::vector<GuiLive> guis_;
    std::mutex handover_lock_;
};

// --- shared state of every connection of one server ---------------------------

struct Services {
    std::shared_ptr<layout::machine::MachineStore> machine;
    std::shared_ptr<AttachRegistry> attachments = std::make_shared<AttachRegistry>();
    std::shared_ptr<PaneDirectory> panes;

    static Services with_machine(std::shared_ptr<layout::machine::MachineStore> machine);
};

// --- the request pool ----------------------------------------------------------------

// At most 64 "lorv-control-worker" threads over a queue of at most 1024
// requests; an idle worker ends after 10 s.
class Pool : public base::workers::Pool {
public:
    static constexpr std::size_t kMaxWorkers = 64;
    static constexpr std::size_t kMaxQueued = 1024;
    static constexpr std::chrono::milliseconds kIdleWait{10'000};

    explicit Pool(std::chrono::milliseconds idle_wait = kIdleWait);
};

// --- one control connection ------------------------------------------------------------

struct ParkedWatch {
    std::uint64_t watch_id = 0;
    host::BatchReceiver receiver;
};

class Conn : public std::enable_shared_from_this<Conn> {
public:
    static constexpr std::uint32_t kMaxGitStreams = 8;

    Conn(std::shared_ptr<host::Host> host, const Services& services, Holder holder, std::uint64_t id,
         std::optional<layout::machine::SubscriberId> layout_origin);

    const std::shared_ptr<host::Host> host;
    const std::shared_ptr<Sink> sink;
    std::mutex in_flight_mu;
    std::unordered_map<std::uint64_t, bool> in_flight;
    std::mutex watches_mu;
    std::map<std::uint64_t, host::WatchSub> watches;
    std::mutex deferred_mu;
    std::map<std::uint64_t, ParkedWatch> deferred_watches;
    const std::shared_ptr<std::atomic<std::uint32_t>> git_streams = std::make_shared<std::atomic<std::uint32_t>>(0);
    Pool pool;
    const std::shared_ptr<layout::machine::MachineStore> machine;
    const std::shared_ptr<AttachRegistry> attachments;
    const std::shared_ptr<PaneDirectory> panes;
    const Holder holder;
    std::atomic<std::uint64_t> next_watch_id{1};
    const std::optional<layout::machine::SubscriberId> layout_origin;
    const std::uint64_t id;

    void cancel(std::uint64_t req_id);
    // Writes the request's reply, or drops it when the request was cancelled.
    void finish(std::uint64_t req_id, Result<ReplyOk> outcome, ReplyBlob blob, bool with_blob);
    void release_all_workspaces();
    // Drops this connection's claims of one workspace text.
    void release_workspace(const std::string& workspace);
    void start_deferred_watch(std::uint64_t req_id, bool start);
    // A stream with a deadline is ended with its git when it runs out.
    void start_git_stream(std::uint64_t stream_id, std::string cwd, std::vector<std::string> args,
                          std::optional<std::uint64_t> deadline_ms);
};

// Registers the request as in flight and queues it, or answers it with an
// error at once (pool full or closed, id already in flight).
void submit(const std::shared_ptr<Conn>& conn, std::uint64_t req_id, ControlRequest request, Bytes blob);

// Carries out one request for its connection.
Result<std::pair<ReplyOk, ReplyBlob>> run_request(const std::shared_ptr<Conn>& conn, std::uint64_t req_id,
                                                  ControlRequest request, Bytes blob);

// Claims a workspace for the connection; the hostname it was taken from.
Result<std::optional<std::string>> attach_workspace(const std::shared_ptr<Conn>& conn, const std::string& workspace,
                                                    bool at_handshake);

// A workspace just made in the layout store takes the claim a client made
// of it before it existed (a window claims the workspace it shows at once,
// while the workspace reaches the store with the window's first tab).
void record_early_claim(Conn& conn, const layout::machine::WorkspaceId& workspace);

// Subscribes the connection's sink to the layout store's deltas; none
// without a store.
std::optional<layout::machine::Subscription> subscribe_machine(const Services& services, std::shared_ptr<Sink> sink);

// Starts the forwarder of one watch's batches to the sink.
Result<void> spawn_watch_forwarder(host::BatchReceiver receiver, std::shared_ptr<Sink> sink, std::uint64_t watch_id);

std::vector<std::string> paths(const std::vector<std::string>& texts);
// Removes the hits whose paths are not valid UTF-8, keeping the order.
void drop_unsendable_hits(std::vector<host::SearchHit>& hits);

// The whole of one accepted connection, handshake to teardown.
void serve_connection(wire::transport::UnixStream stream, std::shared_ptr<host::Host> host, Services services);

// The largest `read_file` whose reply still fits one frame.
std::uint64_t read_file_cap();

namespace sock {

Result<wire::transport::UnixListener> bind_control_socket(const std::filesystem::path& path);
bool control_endpoint_answers();

// The running listener. Stopping it (or destroying it) ends the accept loop
// and joins the listener thread; connections already accepted go on.
class ControlListener {
public:
    ControlListener(std::filesystem::path path, int listen_fd, std::thread thread)
        : path_(std::move(path)), listen_fd_(listen_fd), thread_(std::move(thread)) {}
    ~ControlListener() { stop(); }
    ControlListener(const ControlListener&) = delete;
    ControlListener& operator=(const ControlListener&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void stop();

private:
    std::filesystem::path path_;
    int listen_fd_ = -1;
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;

    friend Result<std::unique_ptr<ControlListener>> spawn_control_listener_with(std::shared_ptr<host::Host> host,
                                                                                Services services);
};

// Fixes the server start instant, binds the control socket and starts the
// listener thread.
Result<std::unique_ptr<ControlListener>> spawn_control_listener_with(std::shared_ptr<host::Host> host, Services services);

}  // namespace sock

// What the server run calls: serves this computer (the shared local host)
// with the given layout store (may be null) and pane directory (may be
// null) on the control socket.
Result<std::unique_ptr<sock::ControlListener>> start_control_service(
    std::shared_ptr<layout::machine::MachineStore> machine, std::shared_ptr<PaneDirectory> panes);

}  // namespace lorv_core::server::control_service
