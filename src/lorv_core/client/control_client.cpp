// The multiplexing control client and the process-wide event observer.

#include "lorv_core/client/control_client.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <unordered_map>
#include <vector>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/platform/socket.hpp"
#include "lorv_core/wire/duplex.hpp"

namespace lorv_core::client::control {

using base::Error;
using base::ErrorKind;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kTarget = "lorv::control";
constexpr auto kCloseBound = 500ms;

// A deadline that cannot be represented means none.
Clock::time_point deadline_after(Clock::time_point from, std::chrono::milliseconds d) {
    if (d >= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - from))
        return Clock::time_point::max();
    return from + d;
}

// Writes one whole frame without ever blocking past `deadline`: each piece
// goes out with a non-blocking send and the wait for room is a poll bounded
// by what is left of the deadline.
base::Result<void> send_frame(int fd, const wire::control::EncodedFrame& frame, Clock::time_point deadline) {
    std::uint8_t header[wire::protocol::kFrameHeader];
    auto len = static_cast<std::uint32_t>(frame.payload.size());
    for (int i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(len >> (8 * i));
    header[4] = frame.kind;
    const std::size_t total = sizeof header + frame.payload.size();
    std::size_t done = 0;
    while (done < total) {
        iovec iov[2];
        int n = 0;
        if (done < sizeof header) iov[n++] = {header + done, sizeof header - done};
        std::size_t in_payload = done < sizeof header ? 0 : done - sizeof header;
        if (in_payload < frame.payload.size())
            iov[n++] = {const_cast<std::uint8_t*>(frame.payload.data()) + in_payload,
                        frame.payload.size() - in_payload};
        ssize_t w = platform::gather_send_now(fd, iov, n);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w == 0) return base::fail(ErrorKind::WriteZero, "failed to write whole frame");
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(Error::last_os());
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) return base::fail(ErrorKind::TimedOut, "control write did not complete before the deadline");
            timeout = static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30));
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeout) < 0 && errno != EINTR) return std::unexpected(Error::last_os());
    }
    return {};
}

wire::control::ControlReply wire_failure(std::string msg) {
    return wire::control::ReplyErrBody{wire::control::WireError{wire::control::WireErrorKind::ConnectionReset, std::move(msg)}};
}

}  // namespace

std::string short_duration(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
    return fmt::format("{}ms", d.count());
}

base::Result<wire::control::ControlHelloOk> read_hello_ok(wire::transport::UnixStream& read, std::uint32_t version) {
    LORV_TRY_VOID(read.set_read_timeout(kHandshakeBound));
    auto frame = wire::protocol::read_frame(read);
    if (!frame) {
        if (frame.error().kind() == ErrorKind::WouldBlock || frame.error().kind() == ErrorKind::TimedOut)
            return base::fail(ErrorKind::TimedOut, fmt::format("control peer did not answer the handshake within {}",
                                                               short_duration(kHandshakeBound)));
        return std::unexpected(std::move(frame.error()));
    }
    LORV_TRY_VOID(read.set_read_timeout(std::nullopt));
    auto msg = LORV_TRY(wire::control::ControlServerMsg::from_frame(frame->kind, std::move(frame->payload)));
    auto* ok = std::get_if<wire::control::smsg::HelloOk>(&msg.msg);
    // A route whose far end never answered says why in a refusal of its own:
    // no request has been sent yet, so no response answers one.
    if (const auto* refused = std::get_if<wire::control::smsg::Response>(&msg.msg)) {
        const wire::control::ControlReply::Base& reply = refused->reply;
        if (const auto* err = std::get_if<wire::control::ReplyErrBody>(&reply); err)
            return base::fail(ErrorKind::ConnectionRefused, err->value.msg);
    }
    if (!ok)
        return base::fail(ErrorKind::InvalidData,
                          fmt::format("control peer answered the handshake with {} instead of HELLO_OK", msg.debug()));
    if (ok->hello_ok.control_version != version)
        return base::fail(ErrorKind::Unsupported,
                          wire::control::dialect_refusal(ok->hello_ok.build, ok->hello_ok.control_version, version));
    return std::move(ok->hello_ok);
}

std::chrono::milliseconds default_deadline(const wire::control::ControlRequest& request) {
    // Indices in the request list's fixed declaration order.
    static_assert(std::variant_size_v<wire::control::ControlRequest::Base> == 44);
    switch (request.index()) {
        case 6:   // search
        case 13:  // git
        case 14:  // git_stream
        case 15:  // shells
            return 20s;
        case 5:   // read_file
        case 7:   // write_file
        case 43:  // machine_connect: ssh, the far server's start and its hello
            return 30s;
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 12:
        case 16:
        case 17:
        case 18:
        case 21:
        case 39:
        case 40:
        case 41:
        case 42:
            return 5s;
        default: return 10s;
    }
}

class ClientInner {
public:
    // One reply travelling from the reader to one waiting caller. A member,
    // not a file-local type: the release build compiles this file inside a
    // batch, where a file-local type in this class's field is a warning.
    struct Slot {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<wire::control::ControlReply> reply;
    };

    ClientInner(wire::control::ControlHelloOk ok, wire::transport::UnixStream writer, std::shared_ptr<wire::control::LinkShutdown> shutdown)
        : hello_ok(std::move(ok)), shutdown(std::move(shutdown)), writer_(std::move(writer)) {}

    const wire::control::ControlHelloOk hello_ok;
    std::atomic<std::uint64_t> next_id{1};
    std::atomic<std::uint64_t> rtt_micros{0};
    std::atomic<bool> alive{true};
    const std::shared_ptr<wire::control::LinkShutdown> shutdown;

    mutable std::mutex rx_mu;
    Clock::time_point last_rx = Clock::now();

    std::mutex exit_mu;
    std::condition_variable exit_cv;
    bool reader_exited = false;

    // One frame out. The writer lock is never waited for, nor held, past
    // `deadline`; a write that does not complete makes the link down.
    base::Result<void> send(const wire::control::ControlClientMsg& msg, Clock::time_point deadline) {
        auto frame = LORV_TRY(msg.to_frame());
        std::unique_lock lock(writer_mu_, std::defer_lock);
        if (!lock.try_lock_until(deadline)) {
            went_down();
            return base::fail(ErrorKind::TimedOut, "control writer stayed busy past the deadline");
        }
        auto r = send_frame(writer_.fd(), frame, deadline);
        if (!r) {
            lock.unlock();
            went_down();
        }
        return r;
    }

    // A send that failed makes the link down, which its watchers hear of as
    // of any other failure.
    void went_down() {
        alive.store(false, std::memory_order_release);
        run_link_down();
    }

    std::shared_ptr<Slot> expect(std::uint64_t id) {
        auto slot = std::make_shared<Slot>();
        std::lock_guard lock(pending_mu_);
        pending_[id] = slot;
        return slot;
    }

    void deliver(std::uint64_t id, wire::control::ControlReply reply, wire::control::Bytes blob) {
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard lock(pending_mu_);
            auto it = pending_.find(id);
            if (it == pending_.end()) {
                base::log::trace(kTarget, "control reply for unknown req_id {}; dropping", id);
                return;
            }
            slot = std::move(it->second);
            pending_.erase(it);
            if (!blob.empty()) {
                std::lock_guard blobs(blobs_mu_);
                blobs_[id] = std::move(blob);
            }
        }
        put(*slot, std::move(reply));
    }

    wire::control::Bytes take_blob(std::uint64_t id) {
        std::lock_guard lock(blobs_mu_);
        auto it = blobs_.find(id);
        if (it == blobs_.end()) return {};
        wire::control::Bytes out = std::move(it->second);
        blobs_.erase(it);
        return out;
    }

    void forget(std::uint64_t id) {
        {
            std::lock_guard lock(pending_mu_);
            pending_.erase(id);
        }
        std::lock_guard lock(blobs_mu_);
        blobs_.erase(id);
    }

    void fail_all(std::string_view reason) {
        alive.store(false, std::memory_order_release);
        std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> taken;
        {
            std::lock_guard lock(pending_mu_);
            taken.swap(pending_);
        }
        for (auto& [id, slot] : taken) put(*slot, wire_failure(fmt::format("{} (request {})", reason, id)));
        run_link_down();
    }

    // The callbacks are copied out and called outside the list's lock, so a
    // callback may register another or close the client.
    void run_link_down() {
        std::vector<LinkDownCallback> callbacks;
        {
            std::lock_guard lock(down_mu_);
            callbacks = link_down_;
        }
        for (auto& cb : callbacks) cb();
    }

    void on_link_down(LinkDownCallback cb) {
        {
            std::lock_guard lock(down_mu_);
            link_down_.push_back(std::move(cb));
        }
        if (!alive.load(std::memory_order_acquire)) run_link_down();
    }

    void touch() {
        std::lock_guard lock(rx_mu);
        last_rx = Clock::now();
    }

private:
    static void put(Slot& slot, wire::control::ControlReply reply) {
        {
            std::lock_guard lock(slot.mu);
            if (slot.reply) return;
            slot.reply = std::move(reply);
        }
        slot.cv.notify_one();
    }

    std::timed_mutex writer_mu_;
    wire::transport::UnixStream writer_;
    std::mutex pending_mu_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> pending_;
    std::mutex blobs_mu_;
    std::unordered_map<std::uint64_t, wire::control::Bytes> blobs_;
    std::mutex down_mu_;
    std::vector<LinkDownCallback> link_down_;
};

namespace {

void reader_loop(std::shared_ptr<ClientInner> inner, wire::transport::UnixStream read, EventCallback on_event) {
    wire::protocol::FrameReader frames;
    for (;;) {
        auto frame = frames.next(read);
        if (!frame || !*frame) {
            base::log::debug(kTarget, "control reader stopping: {}",
                             frame ? std::string("end of stream") : frame.error().to_string());
            inner->fail_all("control connection lost");
            break;
        }
        inner->touch();
        auto msg = wire::control::ControlServerMsg::from_frame((*frame)->kind, std::move((*frame)->payload));
        if (!msg) {
            base::log::warn(kTarget, "control decode error: {}", msg.error().to_string());
            inner->fail_all("control stream desynchronized");
            break;
        }
        if (std::holds_alternative<wire::control::smsg::HelloOk>(msg->msg)) {
            base::log::warn(kTarget, "control peer sent a second HELLO_OK; dropping the connection");
            inner->fail_all("control peer re-sent its handshake");
            break;
        }
        if (auto* r = std::get_if<wire::control::smsg::Response>(&msg->msg)) {
            inner->deliver(r->req_id, std::move(r->reply), {});
        } else if (auto* rb = std::get_if<wire::control::smsg::ResponseBlob>(&msg->msg)) {
            inner->deliver(rb->req_id, std::move(rb->reply), std::move(rb->blob));
        } else if (auto* e = std::get_if<wire::control::smsg::Event>(&msg->msg)) {
            if (on_event) on_event(std::move(e->event));
        }
    }
    on_event = nullptr;
    read.close();
    {
        std::lock_guard lock(inner->exit_mu);
        inner->reader_exited = true;
    }
    inner->exit_cv.notify_all();
}

}  // namespace

// --- ControlClient -----------------------------------------------------------------

ControlClient::ControlClient(std::shared_ptr<ClientInner> inner, std::thread reader)
    : inner_(std::move(inner)), reader_(std::move(reader)) {}

ControlClient::~ControlClient() { close(); }

base::Result<std::unique_ptr<ControlClient>> ControlClient::connect_with(wire::transport::UnixStream read,
                                                                         wire::transport::UnixStream write,
                                                                         std::shared_ptr<wire::control::LinkShutdown> shutdown,
                                                                         const wire::control::ControlHello& hello, EventCallback on_event) {
    const auto bound = deadline_after(Clock::now(), kHandshakeBound);
    auto sent = send_frame(write.fd(), LORV_TRY(wire::control::ControlClientMsg{wire::control::cmsg::Hello{hello}}.to_frame()), bound);
    if (!sent) {
        // A route that ended before it read the hello may have said why
        // first (ssh's own words); that, not the broken pipe, is the answer.
        if (auto said = read_hello_ok(read, hello.control_version);
            !said && said.error().kind() == ErrorKind::ConnectionRefused)
            return std::unexpected(std::move(said.error()));
        return std::unexpected(with_context(std::move(sent), "control handshake").error());
    }
    auto ok = LORV_TRY(read_hello_ok(read, hello.control_version));
    auto inner = std::make_shared<ClientInner>(std::move(ok), std::move(write), std::move(shutdown));
    std::thread reader;
    try {
        reader = base::threads::spawn_named("lorv-control-reader",
                                            [inner, read = std::move(read), cb = std::move(on_event)]() mutable {
                                                reader_loop(std::move(inner), std::move(read), std::move(cb));
                                            });
    } catch (const std::system_error& e) {
        return base::fail(ErrorKind::Other, fmt::format("could not start the control reader: {}", e.what()));
    }
    return std::unique_ptr<ControlClient>(new ControlClient(std::move(inner), std::move(reader)));
}

base::Result<std::unique_ptr<ControlClient>> ControlClient::over_unix(wire::transport::UnixStream stream,
                                                                      const wire::control::ControlHello& hello, EventCallback on_event) {
    auto halves = LORV_TRY(wire::duplex::Duplex::split(std::move(stream)));
    return connect_with(std::move(halves.read), std::move(halves.write), std::move(halves.shutdown), hello,
                        std::move(on_event));
}

base::Result<CallReply> ControlClient::call_with_deadline(wire::control::ControlRequest request, std::span<const std::uint8_t> blob,
                                                          std::chrono::milliseconds deadline) {
    auto raw = LORV_TRY(call_raw(std::move(request), blob, deadline));
    if (auto* err = std::get_if<wire::control::ReplyErrBody>(&raw.reply)) return std::unexpected(std::move(err->value).into_io());
    return CallReply{std::move(std::get<wire::control::ReplyOkBody>(raw.reply).value), std::move(raw.blob)};
}

base::Result<wire::control::ControlReply> ControlClient::call_reply(wire::control::ControlRequest request) {
    auto deadline = default_deadline(request);
    auto raw = LORV_TRY(call_raw(std::move(request), {}, deadline));
    return std::move(raw.reply);
}

base::Result<ControlClient::RawReply> ControlClient::call_raw(wire::control::ControlRequest request,
                                                              std::span<const std::uint8_t> blob,
                                                              std::chrono::milliseconds deadline) {
    auto& in = *inner_;
    if (!in.alive.load(std::memory_order_acquire))
        return base::fail(ErrorKind::ConnectionReset, "control connection is down");
    const std::uint64_t id = in.next_id.fetch_add(1, std::memory_order_relaxed);
    const auto start = Clock::now();
    base::log::debug(kTarget, "#{} {}", id, wire::control::debug(request));
    const bool is_ping = std::holds_alternative<wire::control::req::Ping>(request);
    auto slot = in.expect(id);

    wire::control::ControlClientMsg msg;
    if (!blob.empty() || std::holds_alternative<wire::control::req::WriteFile>(request))
        msg.msg = wire::control::cmsg::RequestBlob{id, std::move(request), wire::control::Bytes(blob.begin(), blob.end())};
    else
        msg.msg = wire::control::cmsg::Request{id, std::move(request)};

    auto timed_out = [&] {
        return base::fail(ErrorKind::TimedOut,
                          fmt::format("control request {} timed out after {}", id, short_duration(deadline)));
    };
    if (auto sent = in.send(msg, deadline_after(start, deadline)); !sent) {
        in.forget(id);
        if (sent.error().kind() == ErrorKind::TimedOut) return timed_out();
        return std::unexpected(std::move(sent.error()));
    }

    const auto until = deadline_after(Clock::now(), deadline);
    std::optional<wire::control::ControlReply> reply;
    {
        std::unique_lock lock(slot->mu);
        if (until == Clock::time_point::max())
            slot->cv.wait(lock, [&] { return slot->reply.has_value(); });
        else
            slot->cv.wait_until(lock, until, [&] { return slot->reply.has_value(); });
        reply = std::move(slot->reply);
    }
    if (!reply) {
        in.forget(id);
        (void)in.send(wire::control::ControlClientMsg{wire::control::cmsg::Cancel{id}}, deadline_after(Clock::now(), deadline));
        return timed_out();
    }
    wire::control::Bytes reply_blob = in.take_blob(id);
    if (is_ping && std::holds_alternative<wire::control::ReplyOkBody>(*reply)) {
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        in.rtt_micros.store(std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::max<std::int64_t>(us, 0))));
    }
    return RawReply{std::move(*reply), std::move(reply_blob)};
}

base::Result<CallReply> ControlClient::call_full(wire::control::ControlRequest request, std::span<const std::uint8_t> blob) {
    auto deadline = default_deadline(request);
    return call_with_deadline(std::move(request), blob, deadline);
}

void ControlClient::close() {
    inner_->fail_all("control connection closed by this client");
    if (inner_->shutdown) {
        if (auto r = inner_->shutdown->shutdown_link(); !r)
            base::log::trace(kTarget, "control link shutdown reported {}", r.error().to_string());
    }
    std::lock_guard lock(reader_mu_);
    if (!reader_) return;
    std::thread reader = std::move(*reader_);
    reader_.reset();
    if (reader.get_id() == std::this_thread::get_id()) {
        // The last owner let go from an event callback: the reader ends on
        // its own once the callback returns.
        reader.detach();
        return;
    }
    bool exited = false;
    {
        std::unique_lock wait(inner_->exit_mu);
        exited = inner_->exit_cv.wait_for(wait, kCloseBound, [&] { return inner_->reader_exited; });
    }
    if (exited) {
        reader.join();
    } else {
        base::log::debug(kTarget, "control reader did not exit within {}; detaching it rather than blocking the caller",
                         short_duration(kCloseBound));
        reader.detach();
    }
}

std::chrono::nanoseconds ControlClient::idle_for() const {
    std::lock_guard lock(inner_->rx_mu);
    auto d = Clock::now() - inner_->last_rx;
    return d < Clock::duration::zero() ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(d);
}

void ControlClient::on_link_down(LinkDownCallback callback) { inner_->on_link_down(std::move(callback)); }
const wire::control::ControlHelloOk& ControlClient::hello_ok() const { return inner_->hello_ok; }
bool ControlClient::is_alive() const { return inner_->alive.load(std::memory_order_acquire); }
std::uint64_t ControlClient::rtt_micros() const { return inner_->rtt_micros.load(); }

// --- the event observer -------------------------------------------------------------

namespace {

std::mutex& observer_mu() {
    static std::mutex mu;
    return mu;
}
std::shared_ptr<const EventObserver>& observer_slot() {
    static std::shared_ptr<const EventObserver> slot;
    return slot;
}

}  // namespace

void set_event_observer(std::shared_ptr<const EventObserver> observer) {
    std::shared_ptr<const EventObserver> old;
    {
        std::lock_guard lock(observer_mu());
        old = std::exchange(observer_slot(), std::move(observer));
    }
}

void observe_event(config::HostId host, wire::control::ControlEvent event) {
    std::shared_ptr<const EventObserver> observer;
    {
        std::lock_guard lock(observer_mu());
        observer = observer_slot();
    }
    if (!observer || !*observer) {
        base::log::trace("lorv_core::client", "control event with nobody to hear it: {}", wire::control::debug(event));
        return;
    }
    (*observer)(host, std::move(event));
}

}  // namespace lorv_core::client::control
