#include "lorv_app/terminal/link/event_proxy.hpp"

#include "lorv_ui/frame_trace.hpp"

#include <type_traits>

namespace lorv_app::terminal::link {

namespace {

namespace ev = lorv_vt::event;

template <class... Kinds>
bool is_one_of(const Event& event) {
    return std::visit([](const auto& e) { return (std::is_same_v<std::decay_t<decltype(e)>, Kinds> || ...); }, event);
}

bool asks_for_an_answer(const Event& event) {
    return is_one_of<ev::PtyWrite, ev::ColorRequest, ev::TextAreaSizeRequest>(event);
}

}  // namespace

void EventQueue::push(Event event) {
    std::shared_ptr<const Answerer> straight;
    {
        std::lock_guard lock(mu_);
        if (receiver_gone_) return;
        if (asks_for_an_answer(event)) {
            if (answerer_ && !answers_in_hand_ && !answer_waiting_.load(std::memory_order_relaxed) &&
                std::holds_alternative<ev::PtyWrite>(event))
                straight = answerer_;
            else
                answer_waiting_.store(true, std::memory_order_release);
        }
        if (!straight) events_.push_back(std::move(event));
    }
    // Outside the lock: a link that stopped taking input says so with
    // events of its own. The parser holds the terminal's lock meanwhile, so
    // no later question's answer overtakes this one.
    if (straight) return (*straight)(std::get<ev::PtyWrite>(event).text);
    cv_.notify_one();
    // Called under its own lock, which the receiver's closing takes too:
    // once the receiver is gone no wake is under way, so nothing is posted
    // to an interface that is being torn down.
    std::lock_guard wake(wake_mu_);
    if (waker_) waker_();
}

std::optional<Event> EventQueue::try_pop() {
    std::lock_guard lock(mu_);
    if (events_.empty()) return std::nullopt;
    Event e = std::move(events_.front());
    events_.pop_front();
    if (asks_for_an_answer(e)) answers_in_hand_ = true;
    if (events_.empty()) answer_waiting_.store(false, std::memory_order_release);
    return e;
}

std::vector<Event> EventQueue::drain() {
    // The interface thread takes a pane's events (for measuring a key's echo).
    lorv::ui::frame_trace::mark("pane-events");
    std::lock_guard lock(mu_);
    if (answer_waiting_.load(std::memory_order_relaxed)) answers_in_hand_ = true;
    std::vector<Event> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
    events_.clear();
    answer_waiting_.store(false, std::memory_order_release);
    return out;
}

bool EventQueue::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return !events_.empty(); });
}

void EventQueue::set_answerer(std::shared_ptr<const Answerer> answerer) {
    std::lock_guard lock(mu_);
    answerer_ = receiver_gone_ ? nullptr : std::move(answerer);
}

void EventQueue::answers_given() {
    std::lock_guard lock(mu_);
    answers_in_hand_ = false;
}

void EventQueue::set_waker(std::function<void()> waker) {
    std::lock_guard wake(wake_mu_);
    waker_ = std::move(waker);
}

void EventQueue::close_receiver() {
    {
        std::lock_guard lock(mu_);
        receiver_gone_ = true;
        events_.clear();
        // It holds the link, whose loss record holds this queue.
        answerer_.reset();
    }
    std::lock_guard wake(wake_mu_);
    waker_ = nullptr;
}

std::pair<EventProxy, EventReceiver> EventProxy::channel() {
    auto queue = std::make_shared<EventQueue>();
    return {EventProxy(queue, std::make_shared<std::atomic<bool>>(false)), EventReceiver(queue)};
}

bool silenced_while_replaying(const Event& event) {
    return is_one_of<ev::ClipboardStore, ev::ClipboardLoad, ev::ColorRequest, ev::PtyWrite, ev::TextAreaSizeRequest,
                     ev::Bell>(event);
}

void EventProxy::send_event(Event event) {
    if (replaying() && silenced_while_replaying(event)) return;
    queue_->push(std::move(event));
}

}  // namespace lorv_app::terminal::link
