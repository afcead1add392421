// Layout deltas to a connection: the store's callback offers each delta to a
// bounded queue without waiting, and a forwarder thread writes them out. A
// delta that does not fit is dropped and the peer is later told to resync.

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/server/control_service.hpp"

namespace lorv_core::server::control_service {

namespace control = wire::control;

namespace {

constexpr std::string_view kLayoutLog = "lorv_core::server";
constexpr std::size_t kDeltaQueue = 1024;

using Entry = std::pair<std::string, layout::machine::LayoutDelta>;

// A bounded queue with one receiver: offers never wait; the receiver sees
// the end once every sender is gone and the queue is empty.
class DeltaQueue {
public:
    bool offer(Entry e) {
        {
            std::lock_guard lock(mu_);
            if (receiver_gone_ || items_.size() >= kDeltaQueue) return false;
            items_.push_back(std::move(e));
        }
        cv_.notify_one();
        return true;
    }
    std::optional<Entry> recv() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return senders_gone_ || !items_.empty(); });
        if (items_.empty()) return std::nullopt;
        Entry e = std::move(items_.front());
        items_.pop_front();
        return e;
    }
    // Empties the queue; how many entries it held.
    std::size_t drain() {
        std::lock_guard lock(mu_);
        std::size_t n = items_.size();
        items_.clear();
        return n;
    }
    void close_senders() {
        {
            std::lock_guard lock(mu_);
            senders_gone_ = true;
        }
        cv_.notify_all();
    }
    void close_receiver() {
        std::lock_guard lock(mu_);
        receiver_gone_ = true;
        items_.clear();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Entry> items_;
    bool senders_gone_ = false;
    bool receiver_gone_ = false;
};

// Owned by the store's callback; its end closes the sending side.
struct SenderSide {
    std::shared_ptr<DeltaQueue> queue;
    std::shared_ptr<std::atomic<bool>> resync;
    ~SenderSide() { queue->close_senders(); }
};

void forward(std::shared_ptr<DeltaQueue> queue, std::shared_ptr<std::atomic<bool>> resync,
             std::shared_ptr<Sink> sink) {
    struct Close {
        DeltaQueue& q;
        ~Close() { q.close_receiver(); }
    } close{*queue};
    while (auto entry = queue->recv()) {
        if (resync->exchange(false, std::memory_order_acq_rel)) {
            std::size_t dropped = 1 + queue->drain();
            base::log::info(kLayoutLog, "dropping {} superseded layout delta(s) and asking the peer to resync", dropped);
            if (!sink->send_event(control::event::LayoutResync{})) return;
            continue;
        }
        if (!sink->send_event(control::event::Layout{std::move(entry->first), std::move(entry->second)})) return;
    }
}

}  // namespace

std::optional<layout::machine::Subscription> subscribe_machine(const Services& services, std::shared_ptr<Sink> sink) {
    if (!services.machine) return std::nullopt;
    auto queue = std::make_shared<DeltaQueue>();
    auto resync = std::make_shared<std::atomic<bool>>(false);
    auto side = std::make_shared<SenderSide>(queue, resync);
    auto subscription =
        services.machine->subscribe([side](const std::string& workspace, const layout::machine::LayoutDelta& delta) {
            if (side->queue->offer(Entry{workspace, delta})) return;
            side->resync->store(true, std::memory_order_release);
            base::log::warn(kLayoutLog, "dropping a layout delta for a peer {} deltas behind; it will be told to resync",
                            kDeltaQueue);
        });
    side.reset();
    try {
        base::threads::spawn_named("lorv-control-layout", [queue, resync, sink = std::move(sink)] {
            forward(queue, resync, sink);
        }).detach();
    } catch (const std::exception& e) {
        base::log::warn(kLayoutLog, "could not start the layout forwarder: {}", e.what());
        queue->close_receiver();
    }
    return subscription;
}

}  // namespace lorv_core::server::control_service
