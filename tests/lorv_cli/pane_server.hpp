/*
 * Accepts connections on one thread and gives each a thread of its own, which reads a single
 * opening request. Most requests are answered at once; Spawn and Observe turn the connection into
 * a stream, with a second thread writing pane output while the first reads the client's input.
 * Connections share the pane table under one mutex, and panes are held by shared pointers, so one
 * removed from the table lives on while a stream still uses it.
 */
#pragma once
// A small pane server for the client's tests: real panes (DaemonPane) on
// real pseudo-terminals behind the real socket transport, serving the
// pane-channel requests the client makes. It stands in until the tests can
// start the server executable itself.

#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include "lorv_core/daemon/channel.hpp"
#include "lorv_core/daemon/pane.hpp"
#include "lorv_core/daemon/protocol.hpp"
#include "lorv_core/daemon/protocol_frame.hpp"
#include "lorv_core/daemon/transport.hpp"

namespace lorv_cli_testing {

class PaneServer {
public:
    using DaemonPane = lorv_core::daemon::pane::DaemonPane;
    using UnixStream = lorv_core::daemon::transport::UnixStream;

    // When the bind fails the constructor returns without an accept thread, and clients then find
    // nothing to connect to.
    explicit PaneServer(const std::filesystem::path& config_dir) {
        auto l = lorv_core::daemon::transport::bind_path(config_dir / "daemon.sock");
        if (!l) return;
        listener_ = std::move(*l);
        accept_ = std::thread([this] {
            while (true) {
                auto conn = listener_.accept();
                if (!conn || stopping_) return;
                std::lock_guard lock(mu_);
                conns_.emplace_back([this, c = std::move(*conn)]() mutable { serve(c); });
            }
        });
    }

    // The order matters. The shutdown wakes the blocked accept, and once that thread is joined no
    // connection can be added. Panes are killed next, and the handlers are joined last. A
    // streaming handler returns only when its client detaches, kills or disconnects, so clients
    // must be finished before the server is destroyed.
    ~PaneServer() {
        stopping_ = true;
        ::shutdown(listener_.fd(), SHUT_RDWR);
        if (accept_.joinable()) accept_.join();
        std::map<std::uint64_t, std::shared_ptr<DaemonPane>> panes;
        {
            std::lock_guard lock(mu_);
            panes.swap(panes_);
        }
        for (auto& [_, p] : panes) {
            p->mark_killed();
            p->signal_group(SIGKILL);
        }
        // Taken out under the lock but joined without it: a handler may still need the mutex to
        // look up or kill a pane, and would otherwise never finish.
        std::vector<std::thread> conns;
        {
            std::lock_guard lock(mu_);
            conns.swap(conns_);
        }
        for (auto& t : conns) t.join();
    }

    std::shared_ptr<DaemonPane> pane(std::uint64_t id) {
        std::lock_guard lock(mu_);
        auto it = panes_.find(id);
        return it == panes_.end() ? nullptr : it->second;
    }

private:
    using ClientMsg = lorv_core::daemon::protocol::ClientMsg;
    using DaemonMsg = lorv_core::daemon::protocol::DaemonMsg;

    // A read error, the end of the stream and a frame that does not decode all come back as
    // nullopt, so callers treat each of them as the client having gone.
    static std::optional<ClientMsg> next(UnixStream& conn) {
        auto f = lorv_core::daemon::protocol::read_frame_or_end(conn);
        if (!f || !*f) return std::nullopt;
        auto m = ClientMsg::from_frame((*f)->kind, std::move((*f)->payload));
        if (!m) return std::nullopt;
        return std::move(*m);
    }

    // Erasing under the lock lets only one caller find the pane; a second kill of the same id does
    // nothing. The pane gets SIGHUP here, while the destructor uses SIGKILL.
    void kill(std::uint64_t id) {
        std::shared_ptr<DaemonPane> p;
        {
            std::lock_guard lock(mu_);
            auto it = panes_.find(id);
            if (it == panes_.end()) return;
            p = it->second;
            panes_.erase(it);
        }
        p->mark_killed();
        p->signal_group(SIGHUP);
    }

    // Writes the subscriber's messages to the connection until the client
    // detaches, kills or goes away.
    void stream(UnixStream& conn, lorv_core::daemon::MsgReceiver rx, const std::shared_ptr<DaemonPane>& pane,
                std::optional<std::uint64_t> token) {
        std::atomic<bool> done{false};
        std::thread writer([&] {
            while (!done) {
                // The wait is bounded so that a quiet pane cannot keep the writer from noticing
                // `done`; it stops within about 50 ms.
                auto m = rx.recv_for(std::chrono::milliseconds(50));
                if (!m) {
                    if (rx.finished()) return;
                    continue;
                }
                if (!m->encode(conn)) return;
            }
        });
        while (auto m = next(conn)) {
            if (std::holds_alternative<ClientMsg::Detach>(m->msg)) break;
            if (auto* k = std::get_if<ClientMsg::Kill>(&m->msg)) {
                kill(k->pane_id);
                break;
            }
            if (auto* in = std::get_if<ClientMsg::Input>(&m->msg))
                pane->write_input(std::string_view(reinterpret_cast<const char*>(in->bytes.data()), in->bytes.size()));
        }
        done = true;
        // The writer refers to this function's locals, so it has to end before they do.
        writer.join();
        // Only a spawning connection has a token to detach; an observer passes none, and serve()
        // ends its observation instead.
        if (token) pane->detach(*token);
    }

    void serve(UnixStream& conn) {
        auto m = next(conn);
        if (!m) return;
        auto reply = [&](DaemonMsg msg) { (void)msg.encode(conn); };
        if (std::holds_alternative<ClientMsg::Version>(m->msg)) {
            reply(DaemonMsg::Version{lorv_core::daemon::protocol::DaemonVersion::current()});
        } else if (std::holds_alternative<ClientMsg::List>(m->msg)) {
            DaemonMsg::PaneList list;
            std::lock_guard lock(mu_);
            for (auto& [_, p] : panes_) list.panes.push_back(p->info());
            reply(list);
        } else if (auto* in = std::get_if<ClientMsg::SendInput>(&m->msg)) {
            auto p = pane(in->pane_id);
            if (!p) return reply(DaemonMsg::Error{"no such pane"});
            p->write_input(std::string_view(reinterpret_cast<const char*>(in->bytes.data()), in->bytes.size()));
            reply(DaemonMsg::InputAck{in->pane_id});
        } else if (auto* q = std::get_if<ClientMsg::QueryProcs>(&m->msg)) {
            auto p = pane(q->pane_id);
            if (!p) return reply(DaemonMsg::Error{"no such pane"});
            reply(DaemonMsg::Procs{p->procs()});
        } else if (auto* k = std::get_if<ClientMsg::Kill>(&m->msg)) {
            // Kill is the one request handled here that gets no reply.
            kill(k->pane_id);
        } else if (auto* s = std::get_if<ClientMsg::Spawn>(&m->msg)) {
            // Ids start at 1 and are not reused; a failed spawn uses one up.
            std::uint64_t id = next_id_++;
            auto p = DaemonPane::spawn(id, s->cwd, s->size, s->shell, s->owner, s->workspace, std::nullopt, false, {});
            if (!p) return reply(DaemonMsg::Error{p.error().to_string()});
            {
                // The pane is in the table before its id is sent, so the client can name it from
                // another connection at once. Attaching after the reply keeps Spawned ahead of any
                // output.
                std::lock_guard lock(mu_);
                panes_[id] = *p;
            }
            reply(DaemonMsg::Spawned{id});
            auto [tx, rx] = lorv_core::daemon::message_channel();
            auto token = (*p)->attach_with_permissions(std::move(tx), false);
            stream(conn, std::move(rx), *p, token);
        } else if (auto* o = std::get_if<ClientMsg::Observe>(&m->msg)) {
            auto p = pane(o->pane_id);
            if (!p) return reply(DaemonMsg::Error{"no such pane"});
            auto [tx, rx] = lorv_core::daemon::message_channel();
            auto id = p->observe(std::move(tx), std::make_shared<lorv_core::daemon::pane::OutputGate>());
            stream(conn, std::move(rx), p, std::nullopt);
            p->unobserve(id);
        }
    }

    lorv_core::daemon::transport::UnixListener listener_;
    std::thread accept_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> next_id_{1};
    // Guards panes_ and conns_.
    std::mutex mu_;
    std::map<std::uint64_t, std::shared_ptr<DaemonPane>> panes_;
    std::vector<std::thread> conns_;
};

}  // namespace lorv_cli_testing
