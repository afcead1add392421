// The pane socket's connections: the opening message of each, the pane
// streams (controlling and observing) and the writer thread of each stream.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <span>
#include <system_error>
#include <utility>

#include "lorv_core/base/log.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/platform/socket.hpp"
#include "lorv_core/server/handoff.hpp"
#include "lorv_core/server/pane_history.hpp"
#include "lorv_core/server/pane_server.hpp"
#include "lorv_core/server/scrollback.hpp"
#include "lorv_core/wire/route.hpp"

namespace lorv_core::server {

namespace {

constexpr std::string_view kConnectionLog = "lorv_core::server";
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

// Sends what the socket left of a frame its pane's reader wrote directly
// (it is queued behind nothing) and lowers the gate by the frame's output.
bool write_rest(StreamLink& link, int fd, pane::OutputGate* gate) {
    std::vector<std::uint8_t> rest;
    std::int64_t counted = 0;
    {
        std::lock_guard lock(link.mu);
        rest.swap(link.rest);
        counted = std::exchange(link.rest_counted, 0);
    }
    std::span<const std::uint8_t> left(rest);
    while (!left.empty()) {
        iovec v{const_cast<std::uint8_t*>(left.data()), left.size()};
        const ssize_t n = platform::gather_send(fd, &v, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        left = left.subspan(std::size_t(n));
    }
    if (counted > 0 && gate) gate->sub(counted);
    return true;
}

}  // namespace

// --- streams -----------------------------------------------------------------

std::thread spawn_writer(MsgReceiver rx, int fd, std::shared_ptr<pane::OutputGate> gate,
                         std::shared_ptr<StreamLink> link) {
    return threads::spawn_named("lorv-daemon-writer", [rx = std::move(rx), fd, gate, link]() mutable {
        threads::promote_to_user_interactive();
        wire::protocol::FdStream out(fd);
        std::optional<DaemonMsg> held;
        for (;;) {
            std::optional<DaemonMsg> next = std::exchange(held, std::nullopt);
            // An idle subscriber's writer sleeps until a message or the
            // channel's end (the last sender's going and a close both wake
            // it); the bound only keeps the wait's arithmetic finite.
            while (!next) {
                next = rx.recv_for(std::chrono::hours(24));
                if (!next && rx.finished()) break;
            }
            if (!next) break;
            if (auto* o = std::get_if<DaemonMsg::Output>(&next->msg); link && o && o->bytes.empty() &&
                                                                      !write_rest(*link, fd, gate.get()))
                break;
            std::int64_t counted = 0;
            std::size_t taken = 1;
            Result<void> wrote;
            if (auto* first = std::get_if<DaemonMsg::Output>(&next->msg)) {
                DaemonMsg::Output batch{std::move(first->bytes)};
                while (batch.bytes.size() < kWriterBatch) {
                    auto more = rx.recv_for(std::chrono::milliseconds(0));
                    if (!more) break;
                    // An empty one wakes the writer for a frame's rest,
                    // which goes before anything after it.
                    if (auto* o = more->get<DaemonMsg::Output>(); o && !o->bytes.empty()) {
                        batch.bytes.insert(batch.bytes.end(), o->bytes.begin(), o->bytes.end());
                        ++taken;
                    } else {
                        held = std::move(more);
                        break;
                    }
                }
                counted = static_cast<std::int64_t>(batch.bytes.size());
                // Empty: the wake-up for a frame's rest alone.
                if (counted > 0) wrote = DaemonMsg(std::move(batch)).encode(out);
            } else {
                counted = counted_length(*next);
                wrote = next->encode(out);
            }
            if (counted > 0 && gate) gate->sub(counted);
            if (link) link->written(taken);
            if (!wrote) break;
        }
        // Nothing more goes to the socket past its writer.
        if (link) link->close();
        ::shutdown(fd, SHUT_RD);
        { auto drop = std::move(rx); }
        ::close(fd);
    });
}

namespace {

// Starts the writer; when that fails the caller releases its subscription.
std::optional<std::thread> start_writer(MsgReceiver rx, int fd, std::shared_ptr<pane::OutputGate> gate,
                                        std::shared_ptr<StreamLink> link) {
    try {
        return spawn_writer(std::move(rx), fd, std::move(gate), link);
    } catch (const std::system_error&) {
        // The pane's reader may hold the sender already: it must not write
        // to the descriptor once it is closed (and perhaps reused).
        if (link) link->close();
        ::close(fd);
        return std::nullopt;
    }
}

// The client messages of a stream; none at its end, on an error, an
// oversized or undecodable frame.
class ClientFrames {
public:
    explicit ClientFrames(wire::transport::UnixStream& stream) : stream_(stream) {}
    std::optional<ClientMsg> next() {
        auto frame = reader_.next(stream_);
        if (!frame || !*frame) return std::nullopt;
        auto msg = ClientMsg::from_frame((*frame)->kind, std::move((*frame)->payload));
        if (!msg) return std::nullopt;
        return std::move(*msg);
    }

private:
    wire::transport::UnixStream& stream_;
    wire::protocol::FrameReader reader_;
};

// Whether a tab of the layout still shows the pane. Such a pane outlives
// its shell when its controller lets go (`lorv run --keep` files a command's
// pane into a tab and detaches once the command ended), so its tab keeps
// the finished output to replay until the tab's close hangs it up.
bool shown_by_a_tab(std::uint64_t id) {
    auto store = layout::machine::observed_store();
    return store && tree_pane_ids(store->machine()).contains(id);
}

// `writer`: the controller's input is counted for it (see InputCounts); a
// counted Attach is answered with the count first.
struct StreamOpening {
    bool allow_clipboard = false;
    std::optional<std::uint64_t> writer{};
    bool answer_count = false;
};

void stream_pane(const RegistryPtr& registry, const PanePtr& pane, wire::transport::UnixStream stream, int write_fd,
                 StreamOpening opening, const std::shared_ptr<std::atomic<bool>>& claimed = nullptr) {
    auto [tx, rx, link] = stream_channel(write_fd);
    auto token = pane->attach_with_permissions(std::move(tx), opening.allow_clipboard,
                                               opening.answer_count ? opening.writer : std::nullopt);
    // Attached: from here the controller's detach decides the pane's fate.
    if (claimed) claimed->store(false);
    std::shared_ptr<pane::OutputGate> gate(pane, &pane->gate());
    auto writer = start_writer(std::move(rx), write_fd, gate, link);
    if (!writer) {
        if (pane->detach(token)) (void)registry->remove(pane->pane_id());
        return;
    }
    bool kill_own = false;
    ClientFrames frames(stream);
    while (auto msg = frames.next()) {
        bool end = false;
        std::visit(
            [&](auto& m) {
                using M = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<M, ClientMsg::Input>) {
                    const std::string_view bytes(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size());
                    if (opening.writer) {
                        if (!pane->write_counted(token, *opening.writer, bytes)) end = true;
                        return;
                    }
                    if (!pane->controls(token)) return void(end = true);
                    pane->write_input(bytes);
                } else if constexpr (std::is_same_v<M, ClientMsg::Resize>) {
                    if (!pane->controls(token)) return void(end = true);
                    pane->resize(m.size);
                } else if constexpr (std::is_same_v<M, ClientMsg::ClearScrollback>) {
                    if (!pane->controls(token)) return void(end = true);
                    pane->clear_scrollback();
                } else if constexpr (std::is_same_v<M, ClientMsg::WatchEcho>) {
                    pane->watch_echo(token, m.foreground);
                } else if constexpr (std::is_same_v<M, ClientMsg::OffScreen>) {
                    pane->set_off_screen(token, m.off);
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
    auto [tx, rx, link] = stream_channel(write_fd);
    MsgSender own = tx;
    auto gate = std::make_shared<pane::OutputGate>();
    // The writer runs first: it sends the replay's first segments while the
    // rest are still being copied.
    auto writer = start_writer(std::move(rx), write_fd, gate, link);
    if (!writer) return;
    auto id = pane->observe(std::move(tx), gate);
    ClientFrames frames(stream);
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
    log::info(kConnectionLog, "pane {} is gone; its last screen is restored into a fresh pane", from.pane_id);
    return pane::Restore{std::move(stored->segments), std::move(stored->tail), from.banner};
}

// --- connections ---------------------------------------------------------------

namespace {

// Where a routed connection is handed to the relay; until the relay exists
// the connection is ended.
Result<void> route_connection(wire::transport::UnixStream stream, const wire::router::RouteHeader& header) {
    return wire::router::RemoteRouter::route(std::move(stream), header);
}

// `admitted` is let go once the request is answered, or before it becomes
// a stream or a handoff.
Result<void> handle_opening(const RegistryPtr& registry, wire::transport::UnixStream& stream, int& write_fd,
                            ClientMsg msg, handoff::Admission& admitted) {
    auto no_such = [&](std::uint64_t id) {
        return send_reply(write_fd, DaemonMsg::Error{fmt::format("no such pane {}", id)});
    };
    if (auto* spawn = std::get_if<ClientMsg::Spawn>(&msg.msg)) {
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
        if (spawn->input_writer) (*created)->count_input_of(*spawn->input_writer);
        registry->insert(*created);
        // Admitted until the answer is out: a handoff then never ends a
        // connection whose pane it carries before the client heard of it,
        // so a client that lost the connection may spawn again.
        auto answered = send_reply(write_fd, DaemonMsg::Spawned{id});
        admitted.unlock();
        LORV_TRY_VOID(std::move(answered));
        int fd = std::exchange(write_fd, -1);
        stream_pane(registry, *created, std::move(stream), fd,
                    {.allow_clipboard = spawn->allow_remote_clipboard_write, .writer = spawn->input_writer}, claimed);
        return {};
    }
    if (auto* attach = std::get_if<ClientMsg::Attach>(&msg.msg)) {
        auto pane = registry->get(attach->pane_id);
        if (!pane) return no_such(attach->pane_id);
        admitted.unlock();
        int fd = std::exchange(write_fd, -1);
        stream_pane(registry, pane, std::move(stream), fd,
                    {.allow_clipboard = attach->allow_remote_clipboard_write,
                     .writer = attach->input_writer,
                     .answer_count = attach->input_writer.has_value()});
        return {};
    }
    if (auto* observe = std::get_if<ClientMsg::Observe>(&msg.msg)) {
        auto pane = registry->get(observe->pane_id);
        if (!pane) return no_such(observe->pane_id);
        admitted.unlock();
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
        log::info(kConnectionLog, "daemon shutting down on client request");
        admitted.unlock();
        shutdown_sequence(registry);
    }
    if (auto* handoff = std::get_if<ClientMsg::Handoff>(&msg.msg)) {
        // The handoff waits for every admitted request: this one first.
        admitted.unlock();
        auto failure = handoff::hand_over(*registry, handoff->exe);
        log::error(kConnectionLog, "handoff to {} did not happen: {}", handoff->exe, failure);
        return send_reply(write_fd, DaemonMsg::Error{failure});
    }
    if (std::get_if<ClientMsg::EnsureLoopbackForward>(&msg.msg))
        return send_reply(write_fd,
                          DaemonMsg::Error{"loopback port forwarding is not a daemon feature; use OpenSSH -L/-R/-D"});
    if (auto* q = std::get_if<ClientMsg::QueryProcs>(&msg.msg))
        return send_reply(write_fd, DaemonMsg::Procs{registry->pane_procs(q->pane_id)});
    if (std::get_if<ClientMsg::Version>(&msg.msg))
        return send_reply(write_fd, DaemonMsg::Version{wire::protocol::DaemonVersion::current()});
    log::debug(kConnectionLog, "unexpected opening message: {}", msg.debug());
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
        // No byte of the request is taken before it is admitted: a request
        // read and then cut off by a handoff's exec would leave its client
        // unable to tell whether it was done (input typed, or not).
        LORV_TRY_VOID(opening.wait_readable());
        auto admitted = handoff::admit_request();
        auto frame = wire::protocol::read_frame(opening);
        if (!frame) return std::unexpected(frame.error());
        if (frame->kind == wire::router::kRouteHeader) {
            admitted.unlock();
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
        auto handled = handle_opening(registry, stream, write_fd, std::move(*msg), admitted);
        if (write_fd >= 0) ::close(write_fd);
        return handled;
    }();
    if (!result) log::debug(kConnectionLog, "connection ended: {}", result.error().to_string());
}

}  // namespace lorv_core::server
