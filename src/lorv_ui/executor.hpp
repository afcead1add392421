#pragma once
// Tasks and the background pool.
//
// A `Task` is the handle of work started on the interface thread (a timer, a
// background job whose result comes back, a repeating pump). Dropping it
// cancels what has not run yet; `detach` lets it run to the end on its own.
// Work already running on a pool thread is not interrupted; its result is
// then simply not delivered.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lorv::ui {

class Task {
public:
    Task() = default;
    explicit Task(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
    Task(Task&& o) noexcept = default;
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            cancel();
            cancelled_ = std::move(o.cancelled_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    void detach() { cancelled_.reset(); }
    void cancel() {
        if (cancelled_) cancelled_->store(true);
        cancelled_.reset();
    }
    bool active() const { return cancelled_ && !cancelled_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// Named worker threads over one queue, started as work comes in while no
// thread is free, up to `threads`: an interface that runs little in the
// background keeps few threads (each holds a stack and an allocator arena).
// Joined on destruction; queued work that has not started by then is
// dropped.
class ThreadPool {
public:
    ThreadPool(std::size_t threads, std::string name);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> work);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::size_t max_ = 1;
    std::size_t idle_ = 0;  // threads waiting for work
    std::string name_;
    std::vector<std::thread> threads_;
};

}  // namespace lorv::ui
