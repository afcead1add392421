#pragma once
// How a pane tells its view that something changed: an unbounded queue of
// emulator events with one receiving end (the view) and any number of
// senders (the emulator while it parses, the reader thread, the image
// decoder, the link writer), and the proxy those senders hold.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "lorv_vt/event.hpp"

namespace lorv_app::terminal::link {

using lorv_vt::Event;

class EventQueue {
public:
    // Appends the event and wakes the receiver; dropped once the receiver
    // is gone. Never blocks beyond the queue's own short lock.
    void push(Event event);
    std::optional<Event> try_pop();
    // Everything queued, oldest first.
    std::vector<Event> drain();
    // Waits until an event is queued or `limit` passes; true when one is.
    bool wait_for(std::chrono::milliseconds limit);
    // Called after every push, outside the queue's lock (the view posts its
    // event pump to the interface thread from here). Set before events flow.
    void set_waker(std::function<void()> waker);
    // A queued event asks for an answer the program waits on (DA1, a cursor
    // report, a colour, the window's size): a pane off screen, whose events
    // are otherwise taken at most once a poll interval, takes them at once.
    bool answer_waiting() const { return answer_waiting_.load(std::memory_order_acquire); }
    // Where a program's plain answer (DA1's, a cursor report) goes straight
    // to the pane's link from the thread that parsed the question, instead
    // of waiting for the interface thread's next turn, which may be after
    // the frame it is painting. Answers keep the order they were asked in:
    // one goes straight only while no answer is queued or in the hands of
    // the interface (taken by `drain`, until `answers_given`). Null: every
    // answer goes through the interface.
    using Answerer = std::function<void(std::string_view)>;
    void set_answerer(std::shared_ptr<const Answerer> answerer);
    // The interface has given the answers of the events it last drained.
    void answers_given();
    // Drops what is queued and what comes later, and the answerer; returns
    // once no call of the waker is under way, and none follows.
    void close_receiver();

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Event> events_;
    std::atomic<bool> answer_waiting_{false};
    // Drained events asked for answers the interface has yet to give.
    bool answers_in_hand_ = false;
    std::shared_ptr<const Answerer> answerer_;
    bool receiver_gone_ = false;
    std::mutex wake_mu_;
    std::function<void()> waker_;
};

// The receiving end; dropping it makes later sends vanish.
class EventReceiver {
public:
    explicit EventReceiver(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}
    EventReceiver(EventReceiver&&) noexcept = default;
    EventReceiver& operator=(EventReceiver&&) noexcept = default;
    ~EventReceiver() {
        if (queue_) queue_->close_receiver();
    }
    EventQueue& queue() { return *queue_; }
    std::optional<Event> try_recv() { return queue_->try_pop(); }
    std::vector<Event> drain() { return queue_->drain(); }

private:
    std::shared_ptr<EventQueue> queue_;
};

// The sending end of a pane's event queue plus the shared flag that is set
// while a replayed screen is fed: answers, clipboard and colour requests
// and bells that old output produces then are not delivered. Copies share
// both.
class EventProxy final : public lorv_vt::EventListener {
public:
    EventProxy(std::shared_ptr<EventQueue> queue, std::shared_ptr<std::atomic<bool>> replaying)
        : queue_(std::move(queue)), replaying_(std::move(replaying)) {}

    // A fresh queue and flag: the proxy and the queue's receiving end.
    static std::pair<EventProxy, EventReceiver> channel();

    void send_event(Event event) override;
    void set_replaying(bool on) { replaying_->store(on, std::memory_order_release); }
    bool replaying() const { return replaying_->load(std::memory_order_acquire); }

private:
    std::shared_ptr<EventQueue> queue_;
    std::shared_ptr<std::atomic<bool>> replaying_;
};

// Whether the event is one that replayed output must not deliver.
bool silenced_while_replaying(const Event& event);

}  // namespace lorv_app::terminal::link
