#include "lorv_core/server/pane_server.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/sleep.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/layout/machine.hpp"
#include "lorv_core/server/handoff.hpp"
#include "lorv_core/server/pane_history.hpp"
#include "lorv_core/server/scrollback.hpp"
#include "lorv_core/wire/route.hpp"

namespace lorv_core::server {

namespace {

constexpr std::string_view kTarget = "lorv_core::daemon::server";
namespace log = base::log;
namespace threads = base::threads;
using wire::protocol::ClientMsg;
using wire::protocol::DaemonMsg;

Result<void> send_reply(int fd, const DaemonMsg& msg) {
    wire::protocol::FdStream out(fd);
    return msg.encode(out);
}

// The length a message counts on its recipient's output gate.
std::int64_t counted_length(const DaemonMsg& msg) {
    if (auto* o = msg.get<DaemonMsg::Output>()) return static_cast<std::int64_t>(o->bytes.size());
    if (auto* i = msg.get<DaemonMsg::Image>()) return static_cast<std::int64_t>(i->bytes.size());
    if (auto* c = msg.get<DaemonMsg::ClipboardWrite>()) return static_cast<std::int64_t>(c->bytes.size());
    return 0;
}

// Serializes scrollback saves so two saves of one pane never overlap.
std::mutex& save_mutex() {
    static std::mutex mu;
    return mu;
}

bool save_snapshot(std::uint64_t id, const DaemonPane::ScrollbackSnapshot& snap) {
    std::lock_guard lock(save_mutex());
    return scrollback::save(id, snap.segments, snap.osc_title);
}

void sleep_steady(std::chrono::seconds d) { base::sleep_for(d); }

}  // namespace

bool spawn_detached(std::string name, std::function<void()> fn) {
    try {
        threads::spawn_named(std::move(name), std::move(fn)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

std::set<std::uint64_t> tree_pane_ids(const layout::machine::Machine& tree) {
    std::set<std::uint64_t> ids;
    std::vector<layout::machine::PaneId> out;
    for (const auto& ws : tree.workspaces)
        for (const auto& tab : ws.tabs) tab.root.collect_panes(out);
    ids.insert(out.begin(), out.end());
    return ids;
}

// --- registry ----------------------------------------------------------------

void Registry::insert(PanePtr pane) {
    PanePtr old;
    {
        std::lock_guard lock(mu_);
        auto& slot = panes_[pane->pane_id()];
        old = std::move(slot);
        slot = std::move(pane);
    }
}

PanePtr Registry::get(std::uint64_t id) const {
    std::lock_guard lock(mu_);
    auto it = panes_.find(id);
    return it == panes_.end() ? nullptr : it->second;
}

PanePtr Registry::remove(std::uint64_t id) {
    std::lock_guard lock(mu_);
    auto it = panes_.find(id);
    if (it == panes_.end()) return nullptr;
    auto pane = std::move(it->second);
    panes_.erase(it);
    return pane;
}

std::vector<wire::protocol::PaneInfo> Registry::list() const {
    std::lock_guard lock(mu_);
    std::vector<wire::protocol::PaneInfo> out;
    out.reserve(panes_.size());
    for (const auto& [id, pane] : panes_) out.push_back(pane->info());
    return out;
}

std::vector<PanePtr> Registry::all() const {
    std::lock_guard lock(mu_);
    std::vector<PanePtr> out;
    out.reserve(panes_.size());
    for (const auto& [id, pane] : panes_) out.push_back(pane);
    return out;
}

std::size_t Registry::pane_count() const {
    std::lock_guard lock(mu_);
    return panes_.size();
}

wire::protocol::PaneProcs Registry::pane_procs(std::uint64_t id) const {
    auto pane = get(id);
    return pane ? pane->procs() : wire::protocol::PaneProcs{};
}

std::vector<wire::control::PaneAgentState> Registry::agent_states() const {
    std::vector<wire::control::PaneAgentState> out;
    for (const auto& pane : all())
        if (auto state = pane->agent_state()) out.push_back(std::move(*state));
    std::ranges::stable_sort(out, {}, &wire::control::PaneAgentState::pane_id);
    return out;
}

bool Registry::raise_next_id(std::uint64_t floor) {
    auto cur = next_id_.load();
    while (cur < floor)
        if (next_id_.compare_exchange_weak(cur, floor)) return true;
    return false;
}

void Registry::drain_and_kill() {
    std::unordered_map<std::uint64_t, PanePtr> taken;
    {
        std::lock_guard lock(mu_);
        taken.swap(panes_);
    }
    std::vector<PanePtr> panes;
    panes.reserve(taken.size());
    for (auto& [id, pane] : taken) panes.push_back(pane);
    hang_up(panes);
}

void hang_up(const std::vector<PanePtr>& panes) {
    for (const auto& pane : panes) {
        pane->mark_killed();
        // A killed pane sends no Exited; its clients see their streams end.
        pane->close_subscribers();
        pane->signal_group(SIGHUP);
    }
    // One second for all of them together: a shell passes the hang-up on to
    // its jobs (which live in process groups of their own) as it exits, and
    // cannot once it has been killed.
    auto deadline = std::chrono::steady_clock::now() + kHangUpGrace;
    for (const auto& pane : panes) pane->await_exit(deadline);
    for (const auto& pane : panes) pane->signal_group(SIGKILL);
}

void kill_signalled(const PanePtr& pane) { hang_up({pane}); }

void kill_pane(Registry& registry, std::uint64_t id) {
    if (auto pane = registry.remove(id)) kill_signalled(pane);
    scrollback::forget(id);
}

void on_shutdown() {
    if (auto store = layout::machine::observed_store()) store->flush();
    wire::transport::imp_unix::remove_stale_endpoint();
}

void exit_now() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

void shutdown_sequence(const RegistryPtr& registry) {
    // Readers stop first, so each saved screen ends with the last output its
    // clients received.
    for (const auto& pane : registry->all()) pane->stop_reading();
    store_scrollback_now(*registry);
    registry->drain_and_kill();
    on_shutdown();
    exit_now();
}

// --- keepers -----------------------------------------------------------------

void store_scrollback_now(Registry& registry) {
    for (const auto& pane : registry.all()) save_snapshot(pane->pane_id(), pane->scrollback_snapshot());
}

void serve_sigterm(const RegistryPtr& registry, sigset_t set) {
    spawn_detached("lorv-daemon-sigterm", [registry, set] {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0) return;
        log::info(kTarget, "daemon shutting down on SIGTERM");
        shutdown_sequence(registry);
    });
}

void snapshot_pass(Registry& registry, std::unordered_map<std::uint64_t, std::uint64_t>& saved) {
    for (const auto& pane : registry.all()) {
        auto snap = pane->scrollback_snapshot();
        auto it = saved.find(pane->pane_id());
        if (it != saved.end() && it->second == snap.appended) continue;
        // Only a file really written counts: after a full disk or a lack of
        // descriptors the next pass tries again.
        if (save_snapshot(pane->pane_id(), snap)) saved[pane->pane_id()] = snap.appended;
    }
    std::set<std::uint64_t> keep;
    for (const auto& info : registry.list()) keep.insert(info.pane_id);
    if (auto store = layout::machine::observed_store()) {
        auto tree = store->machine();
        keep.merge(tree_pane_ids(tree));
        for (const auto& rec : tree.panes) keep.insert(rec.id);
    }
    scrollback::sweep(keep);
    history::sweep(keep);
    std::erase_if(saved, [&](const auto& entry) { return !registry.get(entry.first); });
}

std::vector<std::uint64_t> orphan_pass(Registry& registry, const std::vector<std::uint64_t>& previous) {
    std::vector<std::uint64_t> now;
    auto store = layout::machine::observed_store();
    if (!store) return now;
    auto named = tree_pane_ids(store->machine());
    for (const auto& info : registry.list())
        if (info.alive && !named.contains(info.pane_id)) now.push_back(info.pane_id);
    for (auto id : now)
        if (std::find(previous.begin(), previous.end(), id) != previous.end())
            log::info(kTarget,
                      "pane {} is running but no workspace tree references it (kept; the sweep only reports — see "
                      "spawn_orphan_sweep)",
                      id);
    return now;
}

void spawn_snapshot_keeper(const RegistryPtr& registry) {
    bool started = spawn_detached("lorv-scrollback", [registry] {
        std::unordered_map<std::uint64_t, std::uint64_t> saved;
        for (;;) {
            sleep_steady(std::chrono::seconds(30));
            snapshot_pass(*registry, saved);
        }
    });
    if (!started) log::warn(kTarget, "could not start the scrollback writer: {}", std::strerror(EAGAIN));
}

void spawn_orphan_sweep(const RegistryPtr& registry) {
    bool started = spawn_detached("lorv-orphan-sweep", [registry] {
        std::vector<std::uint64_t> previous;
        for (;;) {
            sleep_steady(std::chrono::seconds(600));
            previous = orphan_pass(*registry, previous);
        }
    });
    if (!started) log::warn(kTarget, "could not start the orphan-pane sweep: {}", std::strerror(EAGAIN));
}

// Removes a pane whose shell ended while no client held it. A freshly
// spawned pane belongs to its spawning connection from the start: a shell
// that ends before that connection has attached must stay listed until the
// connection detaches, so `claimed` holds the hook off until then.
std::function<void()> reaper(const RegistryPtr& registry, std::uint64_t id,
                             std::shared_ptr<std::atomic<bool>> claimed) {
    std::weak_ptr<Registry> weak = registry;
    return [weak, id, claimed] {
        if (claimed && claimed->load()) return;
        auto reg = weak.lock();
        if (!reg) return;
        spawn_detached("lorv-daemon-pane-reap", [reg, id] {
            // The death was seen without a controller; one may have attached since.
            if (auto pane = reg->get(id); pane && pane->controlled()) return;
            (void)reg->remove(id);
        });
    };
}

// --- streams -----------------------------------------------------------------

std::thread spawn_writer(MsgReceiver rx, int fd, std::shared_ptr<pane::OutputGate> gate) {
    return threads::spawn_named("lorv-daemon-writer", [rx = std::move(rx), fd, gate]() mutable {
        threads::promote_to_user_interactive();
        wire::protocol::FdStream out(fd);
        std::optional<DaemonMsg> held;
        for (;;) {
            std::optional<DaemonMsg> next = std::move(held);
            held.reset();
            while (!next) {
                next = rx.recv_for(std::chrono::milliseconds(1000));
                if (!next && rx.finished()) break;
            }
            if (!next) break;
            std::int64_t counted = 0;
            Result<void> wrote;
            if (auto* first = next->get<DaemonMsg::Output>()) {
                DaemonMsg::Output batch{std::move(first->bytes)};
                while (batch.bytes.size() < kWriterBatch) {
                    auto more = rx.recv_for(std::chrono::milliseconds(0));
                    if (!more) break;
                    if (auto* o = more->get<DaemonMsg::Output>()) {
                        batch.bytes.insert(batch.bytes.end(), o->bytes.begin(), o->bytes.end());
                    } else {
                        held = std::move(more);
                        break;
                    }
                }
                counted = static_cast<std::int64_t>(batch.bytes.size());
                wrote = DaemonMsg(std::move(batch)).encode(out);
            } else {
                counted = counted_length(*next);
                wrote = next->encode(out);
            }
            if (counted > 0 && gate) gate->sub(counted);
            if (!wrote) break;
        }
        ::shutdown(fd, SHUT_RD);
        { auto drop = std::move(rx); }
        ::close(fd);
    });
}

namespace {

// Starts the writer; when that fails the caller releases its subscription.
std::optional<std::thread> start_writer(MsgReceiver rx, int fd, std::shared_ptr<pane::OutputGate> gate) {
    try {
        return spawn_writer(std::move(rx), fd, std::move(gate));
    } catch (const std::system_error&) {
        ::close(fd);
        return std::nullopt;
    }
}

// Pulls complete client frames out of a growing buffer, receiving 64 KiB at
// a time.
class FrameBuffer {
public:
    explicit FrameBuffer(wire::transport::UnixStream& stream) : stream_(stream) {}
    // The next message; none at end of stream, on an error, an oversized or
    // undecodable frame.
    std::optional<ClientMsg> next() {
        for (;;) {
            if (buf_.size() - pos_ >= wire::protocol::kFrameHeader) {
                const auto* p = buf_.data() + pos_;
                std::uint32_t len = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                    std::uint32_t(p[3]) << 24;
                if (len > wire::protocol::MAX_FRAME) return std::nullopt;
                if (buf_.size() - pos_ >= wire::protocol::kFrameHeader + len) {
                    std::uint8_t kind = p[4];
                    wire::protocol::Bytes payload(p + wire::protocol::kFrameHeader, p + wire::protocol::kFrameHeader + len);
                    pos_ += wire::protocol::kFrameHeader + len;
                    if (pos_ == buf_.size()) buf_.clear(), pos_ = 0;
                    auto msg = ClientMsg::from_frame(kind, std::move(payload));
                    if (!msg) return std::nullopt;
                    return std::move(*msg);
                }
            }
            if (pos_ > 0) {
                buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
                pos_ = 0;
            }
            // Read into a scratch buffer and append what arrived: growing
            // buf_ by 64 KiB per read would zero-fill it for every keystroke.
            auto n = stream_.read_some(std::span(scratch_->data(), scratch_->size()));
            while (!n && n.error().kind() == base::ErrorKind::Interrupted)
                n = stream_.read_some(std::span(scratch_->data(), scratch_->size()));
            if (!n || *n == 0) return std::nullopt;
            buf_.insert(buf_.end(), scratch_->data(), scratch_->data() + *n);
        }
    }

private:
    wire::transport::UnixStream& stream_;
    wire::protocol::Bytes buf_;
    std::size_t pos_ = 0;
    // Uninitialised: only the bytes a read fills are ever touched.
    std::unique_ptr<std::array<std::uint8_t, 65536>> scratch_ =
        std::make_unique_for_overwrite<std::array<std::uint8_t, 65536>>();
};

// Whether a tab of the layout still shows the pane. Such a pane outlives
// its shell when its controller lets go (`lorv run --keep` files a command's
// pane into a tab and detaches once the command ended), so its tab keeps
// the finished output to replay until the tab's close hangs it up.
bool shown_by_a_tab(std::uint64_t id) {
    auto store = layout::machine::observed_store();
    return store && tree_pane_ids(store->machine()).contains(id);
}

void stream_pane(const RegistryPtr& registry, const PanePtr& pane, wire::transport::UnixStream stream, int write_fd,
                 bool allow_clipboard, const std::shared_ptr<std::atomic<bool>>& claimed = nullptr) {
    auto [tx, rx] = message_channel();
    auto token = pane->attach_with_permissions(std::move(tx), allow_clipboard);
    // Attached: from here the controller's detach decides the pane's fate.
    if (claimed) claimed->store(false);
    std::shared_ptr<pane::OutputGate> gate(pane, &pane->gate());
    auto writer = start_writer(std::move(rx), write_fd, gate);
    if (!writer) {
        if (pane->detach(token)) (void)registry->remove(pane->pane_id());
        return;
    }
    bool kill_own = false;
    FrameBuffer frames(stream);
    while (auto msg = frames.next()) {
        bool end = false;
        std::visit(
            [&](auto& m) {
                using M = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<M, ClientMsg::Input>) {
                    if (!pane->controls(token)) return void(end = true);
                    pane->write_input(std::string_view(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size()));
                } else if constexpr (std::is_same_v<M, ClientMsg::Resize>) {
                    if (!pane->controls(token)) return void(end = true);
                    pane->resize(m.size);
                } else if constexpr (std::is_same_v<M, ClientMsg::ClearScrollback>) {
                    if (!pane->controls(token)) return void(end = true);
                    pane->clear_scrollback();
                } else if constexpr (std::is_same_v<M, ClientMsg::Detach>) {
                    end = true;
                } else if constexpr (std::is_same_v<M, ClientMsg::Kill>) {
                    if (m.pane_id == pane->pane_id()) {
                        kill_own = true;
                        end = true;
                    } else {
                        kill_pane(*registry, m.pane_id);
                    }
                }
            },
            msg->msg);
        if (end) break;
    }
    bool still = pane->controls(token);
    bool droppable = pane->detach(token);
    if (!still) (void)stream.shutdown();
    writer->join();
    if (kill_own)
        kill_pane(*registry, pane->pane_id());
    else if (droppable && !shown_by_a_tab(pane->pane_id()))
        (void)registry->remove(pane->pane_id());
}

void stream_observer(const PanePtr& pane, wire::transport::UnixStream stream, int write_fd) {
    auto [tx, rx] = message_channel();
    MsgSender own = tx;
    auto gate = std::make_shared<pane::OutputGate>();
    auto id = pane->observe(std::move(tx), gate);
    auto writer = start_writer(std::move(rx), write_fd, gate);
    if (!writer) {
        pane->unobserve(id);
        return;
    }
    FrameBuffer frames(stream);
    while (auto msg = frames.next()) {
        if (std::get_if<ClientMsg::Input>(&msg->msg) || std::get_if<ClientMsg::Resize>(&msg->msg) ||
            std::get_if<ClientMsg::ClearScrollback>(&msg->msg)) {
            if (!own.send(DaemonMsg::Error{"this connection is a read-only observer; attach to write"})) break;
        } else if (std::get_if<ClientMsg::Detach>(&msg->msg)) {
            break;
        }
    }
    pane->unobserve(id);
    { auto drop = std::move(own); }
    writer->join();
}

}  // namespace

std::optional<pane::Restore> restored_screen(const wire::protocol::RestoreFrom& from) {
    auto stored = scrollback::load(from.pane_id);
    if (!stored) return std::nullopt;
    scrollback::forget(from.pane_id);
    if (stored->segments.empty()) return std::nullopt;
    log::info(kTarget, "pane {} is gone; its last screen is restored into a fresh pane", from.pane_id);
    return pane::Restore{std::move(stored->segments), std::move(stored->tail), from.banner};
}

// --- connections ---------------------------------------------------------------

namespace {

// Where a routed connection is handed to the relay; until the relay exists
// the connection is ended.
Result<void> route_connection(wire::transport::UnixStream stream, const wire::router::RouteHeader& header) {
    return wire::router::RemoteRouter::route(std::move(stream), header);
}

Result<void> handle_opening(const RegistryPtr& registry, wire::transport::UnixStream& stream, int& write_fd,
                            ClientMsg msg) {
    auto no_such = [&](std::uint64_t id) {
        return send_reply(write_fd, DaemonMsg::Error{fmt::format("no such pane {}", id)});
    };
    if (auto* spawn = std::get_if<ClientMsg::Spawn>(&msg.msg)) {
        auto admitted = handoff::admit_spawn();
        if (!admitted) return send_reply(write_fd, DaemonMsg::Error{std::string(handoff::kSpawnRefused)});
        auto id = registry->take_id();
        auto claimed = std::make_shared<std::atomic<bool>>(true);
        std::optional<pane::Restore> restore;
        if (spawn->restore) {
            history::carry(spawn->restore->pane_id, id);
            restore = restored_screen(*spawn->restore);
        }
        auto created = DaemonPane::spawn(id, spawn->cwd, spawn->size, spawn->shell, spawn->owner, spawn->workspace,
                                         std::move(restore), spawn->allow_remote_clipboard_write,
                                         reaper(registry, id, claimed));
        if (!created) {
            (void)send_reply(write_fd, DaemonMsg::Error{created.error().message()});
            return std::unexpected(created.error());
        }
        registry->insert(*created);
        // Admitted until the answer is out: a handoff then never ends a
        // connection whose pane it carries before the client heard of it,
        // so a client that lost the connection may spawn again.
        auto answered = send_reply(write_fd, DaemonMsg::Spawned{id});
        admitted.reset();
        LORV_TRY_VOID(std::move(answered));
        int fd = std::exchange(write_fd, -1);
        stream_pane(registry, *created, std::move(stream), fd, spawn->allow_remote_clipboard_write, claimed);
        return {};
    }
    if (auto* attach = std::get_if<ClientMsg::Attach>(&msg.msg)) {
        auto pane = registry->get(attach->pane_id);
        if (!pane) return no_such(attach->pane_id);
        int fd = std::exchange(write_fd, -1);
        stream_pane(registry, pane, std::move(stream), fd, attach->allow_remote_clipboard_write);
        return {};
    }
    if (auto* observe = std::get_if<ClientMsg::Observe>(&msg.msg)) {
        auto pane = registry->get(observe->pane_id);
        if (!pane) return no_such(observe->pane_id);
        int fd = std::exchange(write_fd, -1);
        stream_observer(pane, std::move(stream), fd);
        return {};
    }
    if (auto* input = std::get_if<ClientMsg::SendInput>(&msg.msg)) {
        auto pane = registry->get(input->pane_id);
        if (!pane) return no_such(input->pane_id);
        if (!pane->alive())
            return send_reply(write_fd, DaemonMsg::Error{fmt::format("pane {} is not running", input->pane_id)});
        pane->write_input(std::string_view(reinterpret_cast<const char*>(input->bytes.data()), input->bytes.size()));
        return send_reply(write_fd, DaemonMsg::InputAck{input->pane_id});
    }
    if (auto* kill = std::get_if<ClientMsg::Kill>(&msg.msg)) {
        kill_pane(*registry, kill->pane_id);
        return {};
    }
    if (std::get_if<ClientMsg::List>(&msg.msg)) return send_reply(write_fd, DaemonMsg::PaneList{registry->list()});
    if (std::get_if<ClientMsg::Shutdown>(&msg.msg)) {
        log::info(kTarget, "daemon shutting down on client request");
        shutdown_sequence(registry);
    }
    if (auto* handoff = std::get_if<ClientMsg::Handoff>(&msg.msg)) {
        auto failure = handoff::hand_over(*registry, handoff->exe);
        log::error(kTarget, "handoff to {} did not happen: {}", handoff->exe, failure);
        return send_reply(write_fd, DaemonMsg::Error{failure});
    }
    if (std::get_if<ClientMsg::EnsureLoopbackForward>(&msg.msg))
        return send_reply(write_fd,
                          DaemonMsg::Error{"loopback port forwarding is not a daemon feature; use OpenSSH -L/-R/-D"});
    if (auto* q = std::get_if<ClientMsg::QueryProcs>(&msg.msg))
        return send_reply(write_fd, DaemonMsg::Procs{registry->pane_procs(q->pane_id)});
    if (std::get_if<ClientMsg::Version>(&msg.msg))
        return send_reply(write_fd, DaemonMsg::Version{wire::protocol::DaemonVersion::current()});
    log::debug(kTarget, "unexpected opening message: {}", msg.debug());
    return {};
}

}  // namespace

void serve_connection(const RegistryPtr& registry, wire::transport::UnixStream stream) {
    threads::promote_to_user_interactive();
    auto result = [&]() -> Result<void> {
        auto dup = stream.try_clone();
        if (!dup) return std::unexpected(dup.error());
        wire::protocol::DeadlineReader opening(stream.fd(),
                                         std::chrono::steady_clock::now() + wire::protocol::kOpeningDeadline);
        auto frame = wire::protocol::read_frame(opening);
        if (!frame) return std::unexpected(frame.error());
        if (frame->kind == wire::router::kRouteHeader) {
            dup->close();
            auto header = wire::router::RouteHeader::decode(frame->payload);
            if (!header) return std::unexpected(header.error());
            return route_connection(std::move(stream), *header);
        }
        auto msg = ClientMsg::from_frame(frame->kind, std::move(frame->payload));
        if (!msg) return std::unexpected(msg.error());
        // The write descriptor is released here unless a stream took it.
        int write_fd = ::fcntl(dup->fd(), F_DUPFD_CLOEXEC, 3);
        dup->close();
        auto handled = handle_opening(registry, stream, write_fd, std::move(*msg));
        if (write_fd >= 0) ::close(write_fd);
        return handled;
    }();
    if (!result) log::debug(kTarget, "connection ended: {}", result.error().to_string());
}

}  // namespace lorv_core::server
