#include "lorv_app/terminal/link/link_writer.hpp"

#include <fmt/format.h>

#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/platform/socket.hpp"

namespace lorv_app::terminal::link {

namespace protocol = lorv_core::wire::protocol;
namespace log = lorv_core::base::log;
using lorv_core::base::ErrorKind;

namespace {

constexpr std::string_view kLinkWriterLog = "lorv_app::terminal::link";

// Frames up to this size (a key, a short paste) may be written by the
// sending thread itself.
constexpr std::size_t kDirectMax = 4096;

// Writes what the socket takes of `frame` at once; the bytes written, or 0
// when it takes nothing (full, or failing: the writer thread meets the
// failure itself and reports it).
std::size_t write_without_waiting(int fd, const protocol::Bytes& frame) {
    const iovec iov{const_cast<std::uint8_t*>(frame.data()), frame.size()};
    const ssize_t n = lorv_core::platform::gather_send_now(fd, &iov, 1);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void write_loop(UnixStream socket, const std::shared_ptr<LinkWriter::Shared>& shared, const InputLoss& loss) {
    std::unique_lock lock(shared->mu);
    SendQueue& q = shared->queue;
    for (;;) {
        while (q.frames.empty()) {
            q.idle = true;
            shared->cv.notify_all();
            if (q.closed) return;
            shared->cv.wait(lock);
        }
        auto batch = std::exchange(q.frames, {});
        std::size_t total = 0;
        for (const auto& f : batch) total += f.size();
        lock.unlock();
        Result<void> written;
        for (const auto& f : batch) {
            written = socket.write_all(f);
            if (!written) break;
        }
        if (!written) {
            loss.note(written.error());
            lock.lock();
            q.frames.clear();
            q.queued_bytes = 0;
            q.allowance = 0;
            q.closed = true;
            q.idle = true;
            shared->cv.notify_all();
            return;
        }
        lock.lock();
        bool all = total >= q.queued_bytes;
        q.queued_bytes -= std::min(total, q.queued_bytes);
        if (all) q.allowance = 0;
    }
}


// What `send` does, on the queue `shared` whose writer writes on `fd`:
// under the queue's lock, which the writer's close takes to close it
// before it closes the socket.
void send_on(LinkWriter::Shared& shared, int fd, const std::optional<InputLoss>& loss, const protocol::ClientMsg& msg) {
    protocol::Bytes frame;
    if (auto r = msg.encode(frame); !r) {
        log::warn(kLinkWriterLog, "could not encode a frame for this pane's link: {}", r.error().to_string());
        return;
    }
    bool admitted = false;
    {
        std::lock_guard lock(shared.mu);
        SendQueue& q = shared.queue;
        if (q.closed) return;
        // A small frame with nothing queued or being written ahead of it
        // goes out from here when the socket takes it without waiting: a
        // key then reaches the server without waking the writer thread.
        if (frame.size() <= kDirectMax && q.queued_bytes == 0) {
            std::size_t written = write_without_waiting(fd, frame);
            if (written == frame.size()) return;
            frame.erase(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(written));
        }
        std::size_t len = frame.size();
        if (len > LinkWriter::kQueueLimit && q.queued_bytes == 0) {
            // One oversized frame (a large paste) may pass an empty queue.
            q.allowance = len;
            admitted = true;
        } else {
            admitted = q.queued_bytes + len <= q.allowance + LinkWriter::kQueueLimit;
        }
        if (admitted) {
            q.queued_bytes += len;
            q.frames.push_back(std::move(frame));
            q.idle = false;
        }
    }
    if (admitted) {
        shared.cv.notify_one();
        return;
    }
    if (loss)
        loss->note(Error(ErrorKind::WouldBlock,
                         fmt::format("nothing has drained this pane's link for {} bytes of input", LinkWriter::kQueueLimit)));
}

}  // namespace

void InputLoss::note(const Error& error) const {
    if (noted_->exchange(true)) return;
    // A pane let go on purpose sends its Detach as the server may already
    // be closing its side: that loss is expected.
    if (closing_->load(std::memory_order_acquire)) {
        log::debug(kLinkWriterLog, "a closing pane's link stopped taking input: {}", error.to_string());
        return;
    }
    log::warn(kLinkWriterLog, "the daemon link stopped taking this pane's input: {}", error.to_string());
    link_lost_->store(true, std::memory_order_release);
    EventProxy proxy = proxy_;
    proxy.send_event(lorv_vt::event::Wakeup{});
    proxy.send_event(lorv_vt::event::Exit{});
}

Result<LinkWriter> LinkWriter::create(UnixStream socket, InputLoss loss) {
    auto shutdown = LORV_TRY(socket.try_clone());
    auto shared = std::make_shared<Shared>();
    LinkWriter writer(shared, loss, std::move(shutdown));
    try {
        writer.thread_ = lorv_core::base::threads::spawn_named(
            "lorv-pane-writer",
            [socket = std::move(socket), shared, loss = std::move(loss)]() mutable { write_loop(std::move(socket), shared, loss); });
    } catch (const std::system_error& e) {
        return lorv_core::base::fail(Error::os(e.code().value(), "start the pane's writer thread"));
    }
    return writer;
}

LinkWriter& LinkWriter::operator=(LinkWriter&& o) noexcept {
    if (this != &o) {
        close();
        shared_ = std::move(o.shared_);
        loss_ = std::move(o.loss_);
        thread_ = std::move(o.thread_);
        link_ = std::move(o.link_);
    }
    return *this;
}

LinkWriter::~LinkWriter() { close(); }

void LinkWriter::send(const protocol::ClientMsg& msg) {
    if (shared_) send_on(*shared_, link_.fd(), loss_, msg);
}

LinkSender LinkWriter::sender() const { return LinkSender(shared_, link_.fd(), loss_); }

void LinkSender::send(const protocol::ClientMsg& msg) const {
    if (shared_) send_on(*shared_, fd_, loss_, msg);
}

void LinkWriter::close() {
    if (!thread_.joinable() || !shared_) return;
    {
        std::unique_lock lock(shared_->mu);
        shared_->queue.closed = true;
        shared_->cv.notify_all();
        shared_->cv.wait_for(lock, kCloseWait, [&] { return shared_->queue.idle; });
    }
    (void)link_.shutdown();
    link_.close();
    thread_.detach();
}

}  // namespace lorv_app::terminal::link
