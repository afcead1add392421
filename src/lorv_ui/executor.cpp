/*
 * Worker threads start on demand as `post` queues work, and each loops in `run`, taking the oldest
 * item and executing it outside the lock. `mutex_` guards the queue, the idle count and the stop
 * flag, while `wake_` signals both new work and shutdown.
 */
#include "lorv_ui/executor.hpp"

#include "lorv_ui/log.hpp"

#include <pthread.h>

#include <system_error>

namespace lorv::ui {

ThreadPool::ThreadPool(std::size_t threads, std::string name) : max_(threads ? threads : 1), name_(std::move(name)) {}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    // Joined without holding `mutex_`, which every worker needs to see `stopping_` and return.
    for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(work));
        // With one idle thread and two items queued, 2 > 1 starts another thread if `max_` allows.
        if (queue_.size() > idle_ && threads_.size() < max_) {
            try {
                threads_.emplace_back([this] { run(); });
            } catch (const std::system_error& e) {
                // The threads already running take the work in turn.
                log_error("could not start a {} thread: {}", name_, e.what());
            }
        }
    }
    wake_.notify_one();
}

void ThreadPool::run() {
    // Linux thread names hold at most 15 characters; a longer one would be refused.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (stopping_) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            work();
        } catch (const std::exception& e) {
            log_error("background task failed: {}", e.what());
        } catch (...) {
            log_error("background task failed");
        }
    }
}

}  // namespace lorv::ui
