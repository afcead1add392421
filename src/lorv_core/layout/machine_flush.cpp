// The deferred writes of machine.json: the `lorv-machine-flush` thread
// sleeps until a change asks for a write by a deadline, then writes the
// whole tree once for every change made up to then.
//
// Durability: a structural edit written behind is in machine.json at most
// `kWriteBehindWindow` after it returned (plus the duration of the write
// itself), so a crash loses at most that window's edits; facts wait for
// `kFactPeriod`. Shutdown and hand-off turn the window off and flush
// (`set_write_window(0)` then `flush()`), so a successor reads everything.

#include <chrono>
#include <condition_variable>
#include <optional>
#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/layout/machine_store.hpp"

namespace lorv_core::layout::machine {

namespace {

constexpr std::string_view kFlushLog = "lorv_core::layout";
using Clock = std::chrono::steady_clock;

}  // namespace

struct MachineStore::FlusherControl {
    std::mutex mu;
    std::condition_variable cv;
    bool stop = false;
    // The earliest deadline asked for since the last write began. Deadlines
    // are never pushed back: a steady stream of edits is still written once
    // a window, not only when it pauses.
    std::optional<Clock::time_point> due;

    void schedule(std::chrono::milliseconds delay) {
        {
            std::lock_guard lk(mu);
            auto at = Clock::now() + delay;
            if (due && *due <= at) return;
            due = at;
        }
        cv.notify_one();
    }

    // Until the next deadline has passed; false when the store stops.
    bool wait_due() {
        std::unique_lock lk(mu);
        for (;;) {
            if (stop) return false;
            if (!due) {
                cv.wait(lk);
                continue;
            }
            if (Clock::now() >= *due) break;
            cv.wait_until(lk, *due);
        }
        due.reset();
        return true;
    }
};

// The tree is copied under the state lock and written outside it, and the
// write lock is not taken: edits go on while the disk works. The file lock
// keeps writes in order, and since each takes its copy after the write
// before it, no write goes back to an older tree.
void MachineStore::flush() {
    // The file lock first: a write the flusher has under way has already
    // taken the dirty mark, and returning before it lands would let a
    // shutdown or a hand-off end with the tree unwritten.
    std::lock_guard file(file_mu_);
    Machine tree;
    {
        std::lock_guard state(state_mu_);
        if (!dirty_.load(std::memory_order_acquire)) return;  // written while this one waited
        dirty_.store(false);
        tree = state_;
    }
    if (auto r = write_text(machine_file_text(tree)); !r) {
        base::log::warn(kFlushLog, "could not write {}: {}", file_path_.string(), r.error().to_string());
        dirty_.store(true);
    }
}

void MachineStore::defer_write(std::chrono::milliseconds delay) {
    ensure_flusher();
    std::shared_ptr<FlusherControl> control;
    {
        std::lock_guard lock(flusher_mu_);
        control = flusher_control_;
    }
    if (control)
        control->schedule(delay);
    else
        flush();  // no flusher could start: ensure_flusher logged it
}

void MachineStore::ensure_flusher() {
    if (flusher_started_.exchange(true)) return;
    auto control = std::make_shared<FlusherControl>();
    std::weak_ptr<MachineStore> weak = weak_from_this();
    try {
        std::lock_guard lock(flusher_mu_);
        flusher_ = base::threads::spawn_named("lorv-machine-flush", [weak, control] {
            while (control->wait_due()) {
                auto store = weak.lock();
                if (!store) return;
                store->flush();
                // A failed write is retried, but not in a tight loop.
                if (store->dirty()) control->schedule(kFactPeriod);
            }
        });
        flusher_control_ = control;
    } catch (const std::system_error& e) {
        base::log::warn(kFlushLog, "could not start the machine-tree flusher ({}); writing facts inline", e.what());
        flusher_started_.store(false);
        flush();
    }
}

// The store owns its flusher: it wakes and joins it, or lets it go when the
// flusher itself dropped the last handle.
void MachineStore::stop_flusher() {
    std::lock_guard lock(flusher_mu_);
    if (flusher_control_) {
        std::lock_guard lk(flusher_control_->mu);
        flusher_control_->stop = true;
        flusher_control_->cv.notify_all();
    }
    if (!flusher_.joinable()) return;
    if (flusher_.get_id() == std::this_thread::get_id())
        flusher_.detach();
    else
        flusher_.join();
}

}  // namespace lorv_core::layout::machine
