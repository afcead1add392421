// The server's run: the seat, the registry, the control service, the pane
// socket's accept loop, and what start-up prints on standard error.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/platform/fs.hpp"
#include "lorv_core/platform/limits.hpp"
#include "lorv_core/platform/memory.hpp"
#include "lorv_core/server/control_service.hpp"
#include "lorv_core/server/handoff.hpp"
#include "lorv_core/server/pane_server.hpp"
#include "lorv_core/server/pidfile.hpp"
#include "lorv_core/server/singleton.hpp"

namespace lorv_core::server {

namespace {
constexpr std::string_view kServerRunLog = "lorv_core::server";
namespace log = base::log;
}  // namespace

// --- run -------------------------------------------------------------------------

void control_services() {
    // Runs before the store is opened, so the store finds the data directory as this call leaves
    // it.
    layout::machine::adopt_legacy_data_dir();
    auto store = layout::machine::MachineStore::shared();
    // Without a store nothing is published here, and start-up goes on: users of observed_store
    // test for null and skip their layout work.
    if (!store) {
        std::fprintf(stderr, "no machine tree (%s); serving files and panes only\n",
                     store.error().to_string().c_str());
        return;
    }
    std::fprintf(stderr, "machine tree at %s\n", (*store)->file_path().string().c_str());
    // A layout request returns before its write, which would cost it as much
    // as the tree is large; shutdown and hand-off write everything first.
    (*store)->set_write_window(layout::machine::kWriteBehindWindow);
    // Published last, so whoever gets the store through observed_store finds the write window
    // already set.
    layout::machine::publish_observations(*store);
}

namespace {

// The control service's view of the pane registry.
class RegistryDirectory final : public control_service::PaneDirectory {
public:
    // Holds the registry weakly because the control listener is static: a shared pointer would
    // keep the registry and its panes alive until the process ends. Once the registry is gone, the
    // queries answer zero or empty.
    explicit RegistryDirectory(std::weak_ptr<Registry> registry) : registry_(std::move(registry)) {}

    std::uint64_t pane_count() const override {
        auto reg = registry_.lock();
        return reg ? reg->pane_count() : 0;
    }
    std::vector<wire::protocol::PaneInfo> panes() const override {
        auto reg = registry_.lock();
        return reg ? reg->list() : std::vector<wire::protocol::PaneInfo>{};
    }
    std::vector<wire::control::PaneAgentState> agent_states() const override {
        auto reg = registry_.lock();
        return reg ? reg->agent_states() : std::vector<wire::control::PaneAgentState>{};
    }
    wire::protocol::PaneProcs pane_procs(std::uint64_t id) const override {
        auto reg = registry_.lock();
        return reg ? reg->pane_procs(id) : wire::protocol::PaneProcs{};
    }

private:
    std::weak_ptr<Registry> registry_;
};

}  // namespace

Result<std::filesystem::path> start_control_service(const RegistryPtr& registry) {
    // The listener serves for the rest of the process's life.
    static std::unique_ptr<control_service::sock::ControlListener> listener;
    // Takes the store as it is at this moment, possibly null, so control_services has to run
    // first.
    auto started = control_service::start_control_service(layout::machine::observed_store(),
                                                          std::make_shared<RegistryDirectory>(registry));
    if (!started) return std::unexpected(std::move(started.error()));
    // Copied before the move below, after which *started no longer owns a listener to ask.
    auto path = (*started)->path();
    listener = std::move(*started);
    return path;
}

Result<void> settle_config_dir() {
    auto dir = config::config_dir();
    // No config directory to judge counts as success.
    if (!dir) return {};
    // Created private; an existing one is judged as it is.
    std::error_code ec;
    // Errors from both creation steps are dropped, since the check below gives the verdict. mkdir
    // leaves the mode of an existing directory alone, so 0700 applies only to a new one.
    if (dir->has_parent_path()) std::filesystem::create_directories(dir->parent_path(), ec);
    (void)::mkdir(dir->c_str(), 0700);
    auto why = platform::unsafe_dir(*dir, platform::DirShare::OwnerWrites, true);
    if (!why) return {};
    return base::fail(base::ErrorKind::PermissionDenied,
                      fmt::format("refusing the config directory {}: {}", dir->string(), *why));
}

// Returns only when clearing the endpoint or binding fails. After that the accept loop has no
// exit, and the process ends through the shutdown sequence or a signal.
Result<void> run_with(const RegistryPtr& registry, bool seat_held, const sigset_t* blocked) {
    // Has to precede the bind, because binding a Unix socket to a path that still exists fails.
    LORV_TRY_VOID(wire::transport::clear_endpoint_before_bind(seat_held));
    auto listener = LORV_TRY(wire::transport::imp_unix::bind());
    log::info(kServerRunLog, "daemon listening on {}", wire::transport::imp_unix::endpoint_display());
    // Written only once the socket is bound, so a start that fails there doesn't put its own pid
    // in the file.
    pidfile::write_current();
    // The shutdown thread uses sigwait, which needs the signal blocked. The set is passed by
    // value, so the thread doesn't depend on the caller's stack.
    if (blocked)
        serve_sigterm(registry, *blocked);
    else
        log::warn(kServerRunLog, "could not block SIGTERM; keeping default termination");
    if (auto store = layout::machine::observed_store()) {
        auto tree = store->machine();
        // Looks at both the pane records and the tab trees, as either may name an id the other
        // lacks. Records up to 7 and a tab naming 9 give a floor of 10, so a new pane can't take
        // an id the layout still uses.
        std::uint64_t highest = 0;
        for (const auto& rec : tree.panes) highest = std::max(highest, rec.id);
        for (auto id : tree_pane_ids(tree)) highest = std::max(highest, id);
        // Adding one to the largest 64-bit value would wrap to 0, so that value stays as it is.
        auto floor = highest == std::numeric_limits<std::uint64_t>::max() ? highest : highest + 1;
        if (highest > 0 && registry->raise_next_id(floor))
            log::info(kServerRunLog, "pane ids start at {} (the tree names panes up to {})", registry->next_id(), highest);
        std::weak_ptr<Registry> weak = registry;
        // The store keeps this probe, so it holds the registry weakly. A missing registry or an
        // unlisted pane counts as not alive.
        store->set_liveness_probe([weak](layout::machine::PaneId id) {
            auto reg = weak.lock();
            if (!reg) return false;
            auto pane = reg->get(id);
            return pane && pane->alive();
        });
    }
    spawn_orphan_sweep(registry);
    spawn_snapshot_keeper(registry);
    for (;;) {
        auto conn = listener.accept();
        // One failed accept is logged and the loop goes on, so it doesn't take the running panes
        // down with it.
        if (!conn) {
            log::warn(kServerRunLog, "accept failed: {}", conn.error().to_string());
            continue;
        }
        conn->set_buffer_sizes(kConnBuffer);
        // A std::function must be copyable, so the closure carries the stream by shared pointer
        // and moves it out when the thread runs.
        auto shared = std::make_shared<wire::transport::UnixStream>(std::move(*conn));
        // A connection whose thread cannot start is closed with `shared`.
        (void)spawn_detached("lorv-daemon-conn",
                             [registry, shared] { serve_connection(registry, std::move(*shared)); });
    }
}

Result<void> run_daemon(std::optional<HandoffRequest> handoff_request) {
    // The lock, the pid file and every pane's files live there: a directory
    // that someone else can change or redirect is not used at all.
    LORV_TRY_VOID(settle_config_dir());
    // Every pane holds descriptors; the usual soft limit would cap the
    // server at a few hundred panes.
    if (auto raised = platform::raise_open_file_limit(); !raised)
        log::warn(kServerRunLog, "could not raise the open-file limit: {}", raised.error().to_string());

    // SIGTERM is blocked before any thread starts so that it always reaches
    // the shutdown thread, never an arbitrary one.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigset_t old;
    // Threads inherit the mask of the thread that starts them, so this one call covers those
    // started later. `old` is filled only on success, which is why restore_mask tests `blocked`.
    bool blocked = ::pthread_sigmask(SIG_BLOCK, &set, &old) == 0;
    auto restore_mask = [&] {
        if (blocked) ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    };

    auto registry = std::make_shared<Registry>();
    bool seat_held = false;
    int seat_fd = -1;
    if (handoff_request) {
        if (handoff_request->seat_fd) {
            seat_fd = singleton::adopt(*handoff_request->seat_fd);
            seat_held = true;
        } else {
            std::fprintf(stderr, "lorv-server: handed over without a seat descriptor; serving unprotected\n");
        }
        // Finishes before the control service and the pane socket start, so no client is served
        // halfway through the adoption.
        handoff::adopt(*registry, handoff_request->file_fd);
        // The handoff blob and its decoded copies are gone now.
        platform::release_free_memory();
    } else {
        // Claimed before either socket is touched, so a second server leaves the running one
        // undisturbed. Busy ends with success, Held keeps the descriptor, and Failed goes on with
        // seat_held false.
        auto claimed = singleton::claim();
        if (std::holds_alternative<singleton::Busy>(claimed)) {
            std::fprintf(stderr, "lorv-server: another server already serves this config dir; exiting\n");
            restore_mask();
            return {};
        }
        if (auto* held = std::get_if<singleton::Held>(&claimed)) {
            seat_held = true;
            seat_fd = held->fd;
        } else {
            std::fprintf(stderr, "lorv-server: starting without the single-server lock (%s)\n",
                         std::get<singleton::Failed>(claimed).message.c_str());
        }
    }
    auto close_seat = [&] {
        // seat_fd stays -1 when no seat was taken. HELD is reset because the system may give the
        // closed number to another file.
        if (seat_fd >= 0) {
            ::close(seat_fd);
            singleton::HELD.store(-1);
        }
        restore_mask();
    };
    control_services();
    // A failed control listener ends the start only for a fresh server with nothing answering at
    // the control endpoint. After a handoff, or when another server answers there, this one still
    // serves panes.
    if (auto control = start_control_service(registry)) {
        std::fprintf(stderr, "lorv-server: control socket at %s\n", control->string().c_str());
    } else if (handoff_request) {
        std::fprintf(stderr, "lorv-server: control listener unavailable: %s\n", control.error().to_string().c_str());
    } else if (control_service::sock::control_endpoint_answers()) {
        std::fprintf(stderr,
                     "lorv-server: control listener unavailable (%s); another server is answering there, so serving "
                     "panes only\n",
                     control.error().to_string().c_str());
    } else {
        std::fprintf(stderr, "lorv-server: control listener unavailable: %s\n", control.error().to_string().c_str());
        // Gives back the seat and the signal mask before the error returns, so a later start can
        // claim the seat.
        close_seat();
        return std::unexpected(std::move(control.error()));
    }
    // Control comes back here only when run_with failed to set up its socket, so `served` then
    // carries that error.
    auto served = run_with(registry, seat_held, blocked ? &set : nullptr);
    close_seat();
    return served;
}

}  // namespace lorv_core::server
