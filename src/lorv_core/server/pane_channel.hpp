#pragma once
// The unbounded channel from a pane to one subscriber's stream writer. Any
// number of senders, one receiver; sending never blocks. The receiver sees
// the end once every sender is gone or one closed the channel, senders see
// failure once the receiver is gone.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::server {

namespace detail {
struct MsgQueue {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<wire::protocol::DaemonMsg> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
    // Closed by a sender: the receiver ends once the queue is drained, even
    // while senders remain.
    bool closed = false;
    bool ended() const { return senders == 0 || closed; }
};
}  // namespace detail

class MsgSender {
public:
    explicit MsgSender(std::shared_ptr<detail::MsgQueue> q) : q_(std::move(q)) { attach(); }
    MsgSender(const MsgSender& o) : q_(o.q_) { attach(); }
    MsgSender(MsgSender&& o) noexcept : q_(std::move(o.q_)) {}
    MsgSender& operator=(MsgSender o) {
        std::swap(q_, o.q_);
        return *this;
    }
    ~MsgSender() {
        if (!q_) return;
        std::lock_guard lock(q_->mu);
        if (--q_->senders == 0) q_->cv.notify_all();
    }
    // False when the receiver is gone.
    bool send(wire::protocol::DaemonMsg msg) const {
        std::lock_guard lock(q_->mu);
        if (!q_->receiver_alive || q_->closed) return false;
        q_->queue.push_back(std::move(msg));
        q_->cv.notify_one();
        return true;
    }

    // Ends the channel for every sender; what is queued is still received.
    void close() const {
        std::lock_guard lock(q_->mu);
        q_->closed = true;
        q_->cv.notify_all();
    }

private:
    void attach() {
        if (!q_) return;
        std::lock_guard lock(q_->mu);
        ++q_->senders;
    }
    std::shared_ptr<detail::MsgQueue> q_;
};

class MsgReceiver {
public:
    explicit MsgReceiver(std::shared_ptr<detail::MsgQueue> q) : q_(std::move(q)) {}
    MsgReceiver(MsgReceiver&&) = default;
    MsgReceiver& operator=(MsgReceiver&&) = default;
    ~MsgReceiver() {
        if (!q_) return;
        std::lock_guard lock(q_->mu);
        q_->receiver_alive = false;
        q_->queue.clear();
    }
    // The next message; none once the channel is empty and every sender is
    // gone, or when `timeout` passes first.
    std::optional<wire::protocol::DaemonMsg> recv_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(q_->mu);
        q_->cv.wait_for(lock, timeout, [&] { return !q_->queue.empty() || q_->ended(); });
        if (q_->queue.empty()) return std::nullopt;
        auto msg = std::move(q_->queue.front());
        q_->queue.pop_front();
        return msg;
    }
    // True once every sender is gone and nothing is left to read.
    bool finished() {
        std::lock_guard lock(q_->mu);
        return q_->queue.empty() && q_->ended();
    }

private:
    std::shared_ptr<detail::MsgQueue> q_;
};

inline std::pair<MsgSender, MsgReceiver> message_channel() {
    auto q = std::make_shared<detail::MsgQueue>();
    return {MsgSender(q), MsgReceiver(q)};
}

}  // namespace lorv_core::server
