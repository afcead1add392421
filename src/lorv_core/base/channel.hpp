#pragma once
// The channel between threads: any number of senders, one receiver that can
// block, poll or wait with a limit; sending never blocks. Either side may
// close it: sends fail from then on and the receiver gets nullopt once what
// was queued is drained. Used bare (a shared Channel) or through the
// Sender/Receiver handles, which also end it when the last sender or the
// receiver goes. A receiver that is not a thread of its own (an event loop)
// sets a waker, which each send calls, instead of looking at the channel on
// a timer.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace lorv_core::base::channel {

template <class T>
class Channel {
public:
    // Beyond `capacity` queued values new ones are dropped (and counted).
    explicit Channel(std::size_t capacity = std::numeric_limits<std::size_t>::max()) : capacity_(capacity) {}

    // False, the value dropped, once the channel is closed or its receiver
    // is gone, or while it is full.
    bool send(T value) {
        bool wake_receiver = false;
        {
            std::lock_guard lock(mu_);
            if (closed_ || receiver_gone_) return false;
            if (items_.size() >= capacity_) {
                ++dropped_;
                return false;
            }
            items_.push_back(std::move(value));
            wake_receiver = !lingering_;
        }
        if (wake_receiver) cv_.notify_one();
        // Under its own lock, which closing takes too: once the channel has
        // ended for its receiver no wake is under way, so nothing is posted
        // to a loop that is being torn down.
        std::lock_guard wake(wake_mu_);
        if (waker_) waker_();
        return true;
    }
    // Called on the sending thread after every value queued (outside the
    // queue's lock), and at once here when values already wait; never once
    // the channel is closed or its receiver gone. `wake` must not block: it
    // posts to the receiver's loop, which then takes what is queued.
    void set_waker(std::function<void()> wake) {
        bool waiting = false;
        std::lock_guard lock_wake(wake_mu_);
        {
            std::lock_guard lock(mu_);
            if (closed_ || receiver_gone_) return;
            waiting = !items_.empty();
        }
        waker_ = std::move(wake);
        if (waiting && waker_) waker_();
    }
    void close() {
        {
            std::lock_guard lock(mu_);
            closed_ = true;
        }
        cv_.notify_all();
        drop_waker();
    }
    bool closed() const {
        std::lock_guard lock(mu_);
        return closed_;
    }
    // Blocks for the next value; nullopt once the channel ended and is empty.
    std::optional<T> recv() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return ended() || !items_.empty(); });
        return pop();
    }
    // As recv, but gives up (nullopt) at `until`; `timed_out` tells the two apart.
    std::optional<T> recv_until(std::chrono::steady_clock::time_point until, bool* timed_out = nullptr) {
        std::unique_lock lock(mu_);
        bool ready = cv_.wait_until(lock, until, [&] { return ended() || !items_.empty(); });
        if (timed_out) *timed_out = !ready;
        return pop();
    }
    template <class Rep, class Period>
    std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, timeout, [&] { return ended() || !items_.empty(); });
        return pop();
    }
    // Waits until `until` without waking for what is sent meanwhile (a
    // receiver that gathers a window's worth of values costs one wake-up
    // however many arrive), or until the channel ends: true then.
    bool linger_until(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mu_);
        lingering_ = true;
        cv_.wait_until(lock, until, [&] { return ended(); });
        lingering_ = false;
        return ended();
    }
    std::optional<T> try_recv() {
        std::lock_guard lock(mu_);
        return pop();
    }
    // True once the channel ended and nothing is left to read.
    bool finished() const {
        std::lock_guard lock(mu_);
        return items_.empty() && ended();
    }
    // How many sends a full channel refused.
    std::size_t dropped() const {
        std::lock_guard lock(mu_);
        return dropped_;
    }

    // The handles' bookkeeping.
    void attach_sender() {
        std::lock_guard lock(mu_);
        counted_ = true;
        ++senders_;
    }
    void detach_sender() {
        std::lock_guard lock(mu_);
        if (--senders_ == 0) cv_.notify_all();
    }
    // Later sends fail; what is queued is dropped.
    void detach_receiver() {
        std::deque<T> dropped;
        {
            std::lock_guard lock(mu_);
            receiver_gone_ = true;
            dropped.swap(items_);
        }
        drop_waker();
    }

private:
    // Returns once no call of the waker is under way; none follows.
    void drop_waker() {
        std::lock_guard wake(wake_mu_);
        waker_ = nullptr;
    }
    // Closed, or every counted sender gone.
    bool ended() const { return closed_ || (counted_ && senders_ == 0); }
    std::optional<T> pop() {
        if (items_.empty()) return std::nullopt;
        T v = std::move(items_.front());
        items_.pop_front();
        return v;
    }

    const std::size_t capacity_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<T> items_;
    std::size_t senders_ = 0;
    std::size_t dropped_ = 0;
    bool counted_ = false;
    bool closed_ = false;
    bool receiver_gone_ = false;
    bool lingering_ = false;
    std::mutex wake_mu_;
    std::function<void()> waker_;
};

// A sending end; copies are further senders. The receiver sees the end once
// every sender is gone or one closed the channel.
template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<Channel<T>> ch) : ch_(std::move(ch)) { attach(); }
    Sender(const Sender& o) : ch_(o.ch_) { attach(); }
    Sender(Sender&& o) noexcept : ch_(std::move(o.ch_)) {}
    Sender& operator=(Sender o) {
        std::swap(ch_, o.ch_);
        return *this;
    }
    ~Sender() {
        if (ch_) ch_->detach_sender();
    }
    // False when the receiver is gone or the channel closed.
    bool send(T value) const { return ch_->send(std::move(value)); }
    // Ends the channel for every sender; what is queued is still received.
    void close() const { ch_->close(); }

private:
    void attach() {
        if (ch_) ch_->attach_sender();
    }
    std::shared_ptr<Channel<T>> ch_;
};

// The receiving end; dropping it makes later sends fail.
template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<Channel<T>> ch) : ch_(std::move(ch)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            if (ch_) ch_->detach_receiver();
            ch_ = std::move(o.ch_);
        }
        return *this;
    }
    ~Receiver() {
        if (ch_) ch_->detach_receiver();
    }
    // The next value; none once the channel is empty and ended, or when
    // `timeout` passes first.
    template <class Rep, class Period>
    std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
        return ch_->recv_for(timeout);
    }
    std::optional<T> try_recv() { return ch_->try_recv(); }
    bool finished() const { return ch_->finished(); }

private:
    std::shared_ptr<Channel<T>> ch_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make() {
    auto ch = std::make_shared<Channel<T>>();
    return {Sender<T>(ch), Receiver<T>(ch)};
}

}  // namespace lorv_core::base::channel
