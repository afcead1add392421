// One control connection: the handshake, the frame loop that hands requests
// to the connection's pool, replies through the single writer, and the
// teardown that releases everything the connection held.

#include <unistd.h>

#include <fmt/format.h>

#include <cstdlib>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/platform/memory.hpp"
#include "lorv_core/server/control_service.hpp"
#include "lorv_core/server/posing.hpp"
#include "lorv_core/wire/duplex.hpp"

namespace lorv_core::server::control_service {

using base::Error;
using base::ErrorKind;
namespace control = wire::control;
using control::ControlServerMsg;

namespace {

constexpr std::string_view kConnLog = "lorv_core::server";
constexpr std::string_view kConnSockLog = "lorv_core::server";
constexpr std::string_view kPeer = "unix";
// A reply blob from this size on gives its memory back once it is sent.
constexpr std::size_t kLargeReply = 1 << 20;

std::atomic<std::uint64_t> NEXT_CONN{1};

// Tells a peer that simply went away from a real failure. The answer only picks the log level:
// debug for a departure, a warning for the rest.
bool is_departure(const Error& e) {
    switch (e.kind()) {
        case ErrorKind::ConnectionReset:
        case ErrorKind::ConnectionAborted:
        case ErrorKind::BrokenPipe:
        case ErrorKind::UnexpectedEof: return true;
        default: return false;
    }
}

// A variable that is set but empty counts as missing. With neither usable the text is empty, and
// the handshake sends it like that.
std::string home_text() {
    for (const char* name : {"HOME", "USERPROFILE"}) {
        const char* v = std::getenv(name);
        if (v && *v) return base::text::lossy(v);
    }
    return {};
}

Result<void> send_msg(Sink& sink, const ControlServerMsg& msg) {
    auto frame = LORV_TRY(msg.to_frame());
    return sink.send_frame(frame.kind, frame.payload);
}

}  // namespace

// --- Sink ------------------------------------------------------------------------

Result<void> Sink::send_frame(std::uint8_t kind, std::span<const std::uint8_t> payload) {
    return send_frame(kind, payload, {});
}

Result<void> Sink::send_frame(std::uint8_t kind, std::span<const std::uint8_t> head,
                              std::span<const std::uint8_t> tail) {
    // Held for the whole write, so frames from several workers and event senders never mix on the
    // wire. It also means that retire waits for a write in progress.
    std::lock_guard lock(mu_);
    if (!writer_) return base::fail(ErrorKind::BrokenPipe, "control connection is closed");
    return wire::protocol::write_frame(*writer_, kind, head, tail);
}

Result<control::EncodedFrame> encode_event(const ControlEvent& event) {
    auto frame = ControlServerMsg{control::smsg::Event{event}}.to_frame();
    if (!frame) return base::fail(ErrorKind::InvalidData, frame.error().to_string());
    return frame;
}

Result<void> Sink::send_event(const ControlEvent& event) {
    auto frame = LORV_TRY(encode_event(event));
    return send_frame(frame.kind, frame.payload);
}

// From here on each send fails with BrokenPipe instead of reaching a writer, so workers and
// watchers may safely keep their reference to the sink after the connection has ended.
void Sink::retire() {
    std::lock_guard lock(mu_);
    writer_.reset();
}

// --- Pool ------------------------------------------------------------------------

Pool::Pool(std::chrono::milliseconds idle_wait)
    : base::workers::Pool({.max_workers = kMaxWorkers,
                           .idle_exit = idle_wait,
                           .max_queued = kMaxQueued,
                           .thread_name = "lorv-control-worker",
                           .log_target = std::string(kConnLog),
                           .worker_noun = "control worker"}) {}

// --- Conn ------------------------------------------------------------------------

Conn::Conn(std::shared_ptr<host::Host> host_, const Services& services, Holder holder_, std::uint64_t id_,
           std::optional<layout::machine::SubscriberId> layout_origin_)
    : host(std::move(host_)),
      sink(holder_.sink),
      machine(services.machine),
      attachments(services.attachments),
      panes(services.panes),
      holder(std::move(holder_)),
      layout_origin(layout_origin_),
      id(id_) {}

// Only sets the flag; a running request is not interrupted. The job checks the flag before it
// starts, and finish checks it again before replying. The entry stays until one of them removes
// it, so the id cannot be reused in the meantime. An id that is not in flight is ignored.
void Conn::cancel(std::uint64_t req_id) {
    std::lock_guard lock(in_flight_mu);
    if (auto it = in_flight.find(req_id); it != in_flight.end()) it->second = true;
}

// Ends a request: frees its id, sends the reply unless it was cancelled, then settles any watch
// the request parked. The id is free before the reply is written, so a client that reuses it on
// reading the reply is not refused.
void Conn::finish(std::uint64_t req_id, Result<ReplyOk> outcome, ReplyBlob blob, bool with_blob) {
    bool cancelled = false;
    {
        std::lock_guard lock(in_flight_mu);
        if (auto it = in_flight.find(req_id); it != in_flight.end()) {
            cancelled = it->second;
            in_flight.erase(it);
        }
    }
    if (cancelled) {
        base::log::trace(kConnLog, "control request {} was cancelled; dropping its reply", req_id);
        // The client will never learn of this subscription, so its parked watch is closed instead
        // of started.
        start_deferred_watch(req_id, false);
        return;
    }
    // The blob (a whole file) is sent from where it lies, behind a head
    // encoded on its own: the reply never holds a second copy of it.
    Result<control::EncodedFrame> frame = base::fail(ErrorKind::Other, "");
    std::span<const std::uint8_t> tail;
    // The choice rests on the kind of request and not on the size, so reading an empty file still
    // answers with a blob frame, with a size of 0.
    if (outcome && with_blob) {
        auto head = control::response_blob_head(req_id, control::ReplyOkBody{std::move(*outcome)}, blob.size());
        if (head) {
            frame = control::EncodedFrame{control::CONTROL_RESPONSE_BLOB, std::move(*head)};
            // The span points into `blob`, which must stay untouched until send_frame has
            // returned.
            tail = std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size());
        } else {
            frame = std::unexpected(std::move(head.error()));
        }
    } else if (outcome) {
        frame = ControlServerMsg{control::smsg::Response{req_id, control::ReplyOkBody{std::move(*outcome)}}}.to_frame();
    } else {
        frame = ControlServerMsg{
            control::smsg::Response{req_id, control::ReplyErrBody{WireError::from_io(outcome.error())}}}
                    .to_frame();
    }
    bool written = false;
    // A reply that cannot be encoded is replaced by an error under the same id, so the client does
    // not wait for ever. `written` stays false, because the client did not get the result, and a
    // watch parked by the request is closed.
    if (!frame) {
        base::log::warn(kConnLog, "control reply {} could not be encoded: {}", req_id, frame.error().to_string());
        ControlServerMsg err{control::smsg::Response{req_id, control::ReplyErrBody{WireError::from_io(frame.error())}}};
        if (auto sent = send_msg(*sink, err); !sent)
            base::log::debug(kConnLog, "control error reply {} could not be written: {}", req_id,
                             sent.error().to_string());
    } else if (auto sent = sink->send_frame(frame->kind, frame->payload, tail); !sent) {
        base::log::debug(kConnLog, "control reply {} could not be written: {}", req_id, sent.error().to_string());
    } else {
        written = true;
    }
    if (blob.size() >= kLargeReply) {
        // A large reply's memory goes back to the system, not to the
        // allocator's free lists, where it would stay resident.
        ReplyBlob().swap(blob);
        // This has to follow the swap, which frees the buffer at once; otherwise the blob would
        // still be in use until the function returns.
        platform::release_free_memory();
    }
    start_deferred_watch(req_id, written);
}

// A watch set up by a request is parked under the request's id and starts forwarding only after
// the reply was written, so the client knows the subscription before its first event arrives. With
// `start` false the watch is removed from the connection. Most requests park nothing and return
// early.
void Conn::start_deferred_watch(std::uint64_t req_id, bool start) {
    std::optional<ParkedWatch> parked;
    {
        std::lock_guard lock(deferred_mu);
        auto it = deferred_watches.find(req_id);
        if (it == deferred_watches.end()) return;
        // Moved out so that the forwarder is started without deferred_mu held.
        parked.emplace(std::move(it->second));
        deferred_watches.erase(it);
    }
    if (start) {
        if (auto r = spawn_watch_forwarder(std::move(parked->receiver), sink, parked->watch_id); !r)
            base::log::warn(kConnLog, "could not start the watch forwarder for subscription {}: {}", parked->watch_id,
                            r.error().to_string());
        return;
    }
    std::optional<host::WatchSub> closed;
    {
        std::lock_guard lock(watches_mu);
        if (auto it = watches.find(parked->watch_id); it != watches.end()) {
            closed.emplace(std::move(it->second));
            watches.erase(it);
        }
        closed.reset();
    }
}

// --- submitting --------------------------------------------------------------------

void submit(const std::shared_ptr<Conn>& conn, std::uint64_t req_id, ControlRequest request, Bytes blob) {
    {
        std::lock_guard lock(conn->in_flight_mu);
        // For example, if request 7 is still running and a second request 7 arrives, the second
        // gets an InvalidInput error, and the first keeps its entry and its reply.
        if (conn->in_flight.contains(req_id)) {
            // Answering it would give the client two replies under one id
            // and take the first request's reply slot; refuse this one alone.
            ControlServerMsg err{control::smsg::Response{
                req_id, control::ReplyErrBody{WireError{
                            control::WireErrorKind::InvalidInput,
                            fmt::format("request id {} is already in flight on this connection", req_id)}}}};
            if (auto sent = send_msg(*conn->sink, err); !sent)
                base::log::debug(kConnLog, "control error reply {} could not be written: {}", req_id,
                                 sent.error().to_string());
            return;
        }
        // Entered before the job is queued, so that a Cancel read right afterwards finds the
        // request even if no worker has picked it up.
        conn->in_flight.emplace(req_id, false);
    }
    // Has to be read before the request is moved into the job.
    bool with_blob = std::holds_alternative<control::req::ReadFile>(request);
    // The request and the blob sit behind shared pointers, so the closure can be copied without
    // copying their bytes. The job holds its own reference to the connection, which keeps it alive
    // while the request runs.
    auto job = [c = conn, req_id, with_blob, request = std::make_shared<ControlRequest>(std::move(request)),
                blob = std::make_shared<Bytes>(std::move(blob))]() mutable {
        bool cancelled = false;
        {
            std::lock_guard lock(c->in_flight_mu);
            auto it = c->in_flight.find(req_id);
            cancelled = it != c->in_flight.end() && it->second;
            // A request cancelled while it was queued never runs. Nothing is parked for it yet, so
            // removing its id is all the clean-up it needs, and no reply is sent.
            if (cancelled) c->in_flight.erase(it);
        }
        if (!cancelled) {
            auto outcome = run_request(c, req_id, std::move(*request), std::move(*blob));
            if (outcome)
                c->finish(req_id, std::move(outcome->first), std::move(outcome->second), with_blob);
            else
                c->finish(req_id, std::unexpected(std::move(outcome.error())), {}, with_blob);
        }
        // The job refers to the connection whose pool runs it. Letting go here ends that reference
        // with the work, not whenever the job object is destroyed.
        c.reset();
    };
    // The id is already in flight at this point, so the refusal goes through finish, which removes
    // it and answers the client with the error.
    if (!conn->pool.submit(std::move(job)))
        conn->finish(req_id,
                     base::fail(ErrorKind::Other, "the control server has more requests queued than it will hold"), {},
                     false);
}

// --- the connection body ------------------------------------------------------------

void serve_connection(wire::transport::UnixStream stream, std::shared_ptr<host::Host> host, Services services) {
    // The calling thread serves the connection until it ends: it reads the frames itself and
    // leaves the requests to the pool. The writing half goes into a shared sink, and the shutdown
    // handle can take the link down from another thread, as a takeover in attach_workspace does.
    auto halves = wire::duplex::Duplex::split(std::move(stream));
    if (!halves) {
        base::log::warn(kConnSockLog, "control connection failed: {}", halves.error().to_string());
        return;
    }
    auto read = std::move(halves->read);
    auto link = halves->shutdown;
    auto sink = std::make_shared<Sink>(std::move(halves->write));

    auto handshake = [&]() -> Result<control::ControlHello> {
        // The deadline covers the opening frame only, so a peer that connects and stays silent
        // does not hold the thread; the frame loop later reads without one, since an idle client
        // is normal.
        wire::protocol::DeadlineReader opening(
            read.fd(), std::chrono::steady_clock::now() + wire::protocol::kOpeningDeadline);
        auto frame = LORV_TRY(wire::protocol::read_frame(opening));
        auto msg = LORV_TRY(control::ControlClientMsg::from_frame(frame.kind, std::move(frame.payload)));
        auto* hello = std::get_if<control::cmsg::Hello>(&msg.msg);
        if (!hello)
            return base::fail(ErrorKind::InvalidData,
                              fmt::format("control peer opened with {} instead of HELLO", msg.debug()));
        control::ControlHelloOk ok;
        ok.control_version = posing::control_version(control::CONTROL_VERSION);
        auto version = wire::protocol::DaemonVersion::current();
        ok.protocol_version = version.protocol;
        ok.build = posing::build(version.build);
        ok.separator = std::string(1, host->separator());
        ok.home = home_text();
        ok.features = {"control", "host-rpc", "stdio-bridge"};
        // These two features are announced only when the matching service is present, so a client
        // can tell beforehand what this server will answer.
        if (services.panes) ok.features.emplace_back("pane-procs");
        if (services.machine) ok.features.emplace_back("machine-tree");
        ok.features.insert(ok.features.end(), version.features.begin(), version.features.end());
        ok.instance = control::server_instance();
        LORV_TRY_VOID(send_msg(*sink, ControlServerMsg{control::smsg::HelloOk{std::move(ok)}}));
        return std::move(hello->hello);
    }();
    if (!handshake) {
        if (is_departure(handshake.error()))
            base::log::debug(kConnLog, "control peer ({}) left during the handshake: {}", kPeer,
                             handshake.error().to_string());
        else
            base::log::warn(kConnSockLog, "control connection failed: {}", handshake.error().to_string());
        // Nothing else shares the sink yet, so there are no workers, claims or subscriptions to
        // undo on this path.
        sink->retire();
        (void)link->shutdown_link();
        return;
    }
    const control::ControlHello& hello = *handshake;
    // HelloOk has already been sent by now, so a peer of another version has received the server's
    // version and build before the link closes.
    if (hello.control_version != control::CONTROL_VERSION) {
        base::log::warn(kConnLog, "control peer speaks v{}, this build speaks v{}; closing", hello.control_version,
                        control::CONTROL_VERSION);
        sink->retire();
        (void)link->shutdown_link();
        return;
    }

    // Subscribing comes first because the connection is built with the subscription's id as its
    // origin. Without a subscription the origin is none.
    auto subscription = subscribe_machine(services, sink);
    std::optional<layout::machine::SubscriberId> origin;
    if (subscription) origin = subscription->id();
    auto conn = std::make_shared<Conn>(host, services, Holder{hello.client_token, hello.client_hostname, sink, link},
                                       NEXT_CONN.fetch_add(1), origin);
    // Only a registered interface is remembered as waiting when another connection takes over a
    // workspace it claimed by request.
    if (hello.gui) services.attachments->register_gui(conn->id, sink);
    if (hello.workspace) {
        // A failed attach is only logged; the connection goes on without that workspace.
        if (auto r = attach_workspace(conn, *hello.workspace, true); !r)
            base::log::warn(kConnLog, "control peer ({}) could not attach to workspace {}: {}", kPeer,
                            *hello.workspace, r.error().to_string());
    }

    Error ended;
    wire::protocol::FrameReader frames;
    for (;;) {
        auto frame = frames.next(read);
        // There are two ways out here: a read error, or a successful read without a frame, which
        // means the peer closed the stream and is recorded as UnexpectedEof.
        if (!frame || !*frame) {
            ended = frame ? Error(ErrorKind::UnexpectedEof, "the control peer closed the connection")
                          : std::move(frame.error());
            break;
        }
        auto msg = control::ControlClientMsg::from_frame((*frame)->kind, std::move((*frame)->payload));
        // A frame that cannot be decoded ends the whole connection, since it may carry no request
        // id that could be answered.
        if (!msg) {
            ended = std::move(msg.error());
            break;
        }
        if (auto* r = std::get_if<control::cmsg::Request>(&msg->msg)) {
            // The request runs on the pool, so this loop is free to read a Cancel for it while it
            // is still at work.
            submit(conn, r->req_id, std::move(r->req), {});
        } else if (auto* rb = std::get_if<control::cmsg::RequestBlob>(&msg->msg)) {
            submit(conn, rb->req_id, std::move(rb->req), std::move(rb->blob));
        } else if (auto* c = std::get_if<control::cmsg::Cancel>(&msg->msg)) {
            conn->cancel(c->req_id);
        } else {
            ended = Error(ErrorKind::InvalidData, "control peer sent a second HELLO on an established connection");
            break;
        }
    }

    // The pool closes before the watches and claims are released, because requests are what add
    // them.
    conn->pool.close();
    {
        // Declared before the lock, so it is destroyed after the lock is released; the watches are
        // then closed without watches_mu held.
        std::map<std::uint64_t, host::WatchSub> watches;
        std::lock_guard lock(conn->watches_mu);
        watches.swap(conn->watches);
    }
    // Also hands each workspace back to the interface that was displaced from it last, if one is
    // still waiting.
    conn->release_all_workspaces();
    services.attachments->unregister_gui(conn->id);
    subscription.reset();
    // The link goes down before the writer is dropped, so a writer blocked
    // on a peer that stopped reading lets go of the sink's lock.
    (void)link->shutdown_link();
    sink->retire();
    if (is_departure(ended))
        base::log::debug(kConnLog, "control connection ({}) ended: {}", kPeer, ended.to_string());
    else
        base::log::warn(kConnSockLog, "control connection failed: {}", ended.to_string());
}

}  // namespace lorv_core::server::control_service
