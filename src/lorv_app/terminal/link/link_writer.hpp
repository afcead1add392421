#pragma once
// Everything the interface sends to a pane's server once the pane is open
// goes through its LinkWriter: `send` encodes one frame and queues it, and
// the thread "lorv-pane-writer" writes queued frames in order (a small
// frame with nothing ahead of it is written by `send` itself when the
// socket takes it without waiting). A slow or
// dead link never blocks the interface: the queue holds at most 4 MiB
// (beyond one oversized frame let into an empty queue), and when a frame
// does not fit or a write fails the pane is told once that its link stopped
// taking input.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lorv_app/terminal/link/event_proxy.hpp"
#include "lorv_core/base/error.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_app::terminal::link {

using lorv_core::base::Error;
using lorv_core::base::Result;
using lorv_core::wire::transport::UnixStream;

// The first loss of a link's input is reported (logged as a warning,
// `link_lost` set and the view woken with an exit event) unless the pane is
// closing, whose loss is expected and only noted for debugging; later ones
// are silent.
class InputLoss {
public:
    InputLoss(std::shared_ptr<std::atomic<bool>> closing, std::shared_ptr<std::atomic<bool>> link_lost,
              EventProxy proxy)
        : noted_(std::make_shared<std::atomic<bool>>(false)),
          closing_(std::move(closing)),
          link_lost_(std::move(link_lost)),
          proxy_(std::move(proxy)) {}

    void note(const Error& error) const;

private:
    std::shared_ptr<std::atomic<bool>> noted_;
    std::shared_ptr<std::atomic<bool>> closing_;
    std::shared_ptr<std::atomic<bool>> link_lost_;
    EventProxy proxy_;
};

struct SendQueue {
    std::deque<std::vector<std::uint8_t>> frames;
    std::size_t queued_bytes = 0;
    std::size_t allowance = 0;
    bool closed = false;
    bool idle = false;
};

class LinkSender;

class LinkWriter {
public:
    static constexpr std::size_t kQueueLimit = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kCloseWait{50};

    // Takes the socket (the thread writes on it) and the loss record.
    static Result<LinkWriter> create(UnixStream socket, InputLoss loss);
    LinkWriter(LinkWriter&&) noexcept = default;
    LinkWriter& operator=(LinkWriter&&) noexcept;
    ~LinkWriter();

    // Never blocks on the socket and never fails: queued or dropped.
    void send(const lorv_core::wire::protocol::ClientMsg& msg);
    // A way for another thread to send on this writer's queue.
    LinkSender sender() const;
    // Lets the thread drain for at most 50 ms, then shuts the socket down
    // both ways (ending a blocked write and the reader's receive).
    void close();

    struct Shared {
        std::mutex mu;
        std::condition_variable cv;
        SendQueue queue;
    };

private:
    LinkWriter(std::shared_ptr<Shared> shared, InputLoss loss, UnixStream shutdown)
        : shared_(std::move(shared)), loss_(std::move(loss)), link_(std::move(shutdown)) {}

    std::shared_ptr<Shared> shared_;
    std::optional<InputLoss> loss_;
    std::thread thread_;
    // The link's socket once more: for `send`'s own writes and the shutdown.
    UnixStream link_;
};

// A writer's queue for another thread (a pane's reader giving a program
// its answer): frames go in order with the writer's own, as `send` puts
// them, and none once the writer closed (its socket's number may then name
// another file).
class LinkSender {
public:
    void send(const lorv_core::wire::protocol::ClientMsg& msg) const;

private:
    friend class LinkWriter;
    LinkSender(std::shared_ptr<LinkWriter::Shared> shared, int fd, std::optional<InputLoss> loss)
        : shared_(std::move(shared)), fd_(fd), loss_(std::move(loss)) {}

    std::shared_ptr<LinkWriter::Shared> shared_;
    int fd_ = -1;
    std::optional<InputLoss> loss_;
};

}  // namespace lorv_app::terminal::link
