#pragma once
// The session server: the table of live panes, the pane socket's accept
// loop and connection threads, the pane streams and their writers, the
// keepers, and the one shutdown sequence.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/layout/machine.hpp"
#include "lorv_core/server/pane_channel.hpp"
#include "lorv_core/server/pane_session.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::server {

using base::Result;
using pane::DaemonPane;
using PanePtr = std::shared_ptr<DaemonPane>;

// Send and receive buffer size of every accepted pane connection.
inline constexpr int kConnBuffer = 262144;
// A writer stops growing an output batch once it holds this much.
inline constexpr std::size_t kWriterBatch = 262144;

class Registry : public std::enable_shared_from_this<Registry> {
public:
    void insert(PanePtr pane);
    PanePtr get(std::uint64_t id) const;
    PanePtr remove(std::uint64_t id);
    std::vector<wire::protocol::PaneInfo> list() const;
    std::vector<PanePtr> all() const;
    // Empties the table, then kills every pane taken out.
    void drain_and_kill();

    std::size_t pane_count() const;
    std::vector<wire::protocol::PaneInfo> panes() const { return list(); }
    wire::protocol::PaneProcs pane_procs(std::uint64_t id) const;
    // One record per pane with a coding-agent state, by pane id.
    std::vector<wire::control::PaneAgentState> agent_states() const;

    std::uint64_t take_id() { return next_id_.fetch_add(1); }
    // Raises the next id to at least `floor`; true when that raised it.
    bool raise_next_id(std::uint64_t floor);
    std::uint64_t next_id() const { return next_id_.load(); }

private:
    mutable std::mutex mu_;
    std::unordered_map<std::uint64_t, PanePtr> panes_;
    std::atomic<std::uint64_t> next_id_{1};
};
using RegistryPtr = std::shared_ptr<Registry>;

// Starts a detached named thread; false when the system refused it.
bool spawn_detached(std::string name, std::function<void()> fn);
// Every pane id named by a workspace's tab trees.
std::set<std::uint64_t> tree_pane_ids(const layout::machine::Machine& tree);

// How long hung-up shells have to exit before their process groups are
// killed.
inline constexpr std::chrono::seconds kHangUpGrace{1};
// Sets each pane's killed flag and hangs it up as closing its terminal
// does: SIGHUP to its process groups, up to `kHangUpGrace` for the shells to
// exit, then SIGKILL to what is left.
void hang_up(const std::vector<PanePtr>& panes);
void kill_signalled(const PanePtr& pane);
void kill_pane(Registry& registry, std::uint64_t id);
// Flushes the layout store and removes the pane socket file.
void on_shutdown();
[[noreturn]] void exit_now();
// Saves every pane's scrollback, kills every pane, flushes and exits 0.
[[noreturn]] void shutdown_sequence(const RegistryPtr& registry);

// Present when this process was started as the target of a handoff.
struct HandoffRequest {
    int file_fd = -1;
    std::optional<int> seat_fd;
};

// The server's entry: settles the seat, the registry and the control
// service, then serves. Returns success only when another server already
// holds the seat; otherwise returns only a start-up error.
Result<void> run_daemon(std::optional<HandoffRequest> handoff = std::nullopt);
// Binds the pane socket and serves it for the rest of the process's life.
Result<void> run_with(const RegistryPtr& registry, bool seat_held, const sigset_t* blocked);
// Opens this machine's layout store for the control service and publishes
// it as the target of pane-fact observations.
void control_services();
// Starts the control service for `registry`; answers the control socket's
// path.
Result<std::filesystem::path> start_control_service(const RegistryPtr& registry);
// Creates the configuration directory when it is missing and refuses one
// that another user owns, may change, or could redirect.
Result<void> settle_config_dir();

// One accepted pane connection, to its end.
void serve_connection(const RegistryPtr& registry, wire::transport::UnixStream stream);
// The one-shot hook a pane calls when it may leave the registry.
// While `claimed` is set (a spawn not yet attached to its connection) the
// hook leaves the pane listed.
std::function<void()> reaper(const RegistryPtr& registry, std::uint64_t id,
                             std::shared_ptr<std::atomic<bool>> claimed = nullptr);
std::optional<pane::Restore> restored_screen(const wire::protocol::RestoreFrom& from);

// Drains `rx` onto `fd`, merging queued output into large frames and
// lowering `gate` by what it wrote; shuts the read direction at its end.
std::thread spawn_writer(MsgReceiver rx, int fd, std::shared_ptr<pane::OutputGate> gate,
                         std::shared_ptr<StreamLink> link = nullptr);

void store_scrollback_now(Registry& registry);
void serve_sigterm(const RegistryPtr& registry, sigset_t set);
void spawn_snapshot_keeper(const RegistryPtr& registry);
void spawn_orphan_sweep(const RegistryPtr& registry);

// One scrollback pass: saves changed panes and sweeps stale per-pane files.
// `saved` maps pane ids to their ring's appended count at the last save.
void snapshot_pass(Registry& registry, std::unordered_map<std::uint64_t, std::uint64_t>& saved);
// One orphan pass: the live panes no workspace names; those also in
// `previous` are reported.
std::vector<std::uint64_t> orphan_pass(Registry& registry, const std::vector<std::uint64_t>& previous);

}  // namespace lorv_core::server
