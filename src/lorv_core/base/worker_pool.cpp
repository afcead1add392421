#include "lorv_core/base/worker_pool.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"

namespace lorv_core::base::workers {

struct Pool::Inner {
    Options options;
    mutable std::mutex mu;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::size_t workers = 0;
    std::size_t idle = 0;
    bool closed = false;
};

namespace {

ThreadStarter detached_named(std::string name) {
    return [name = std::move(name)](std::function<void()> body) -> Result<void> {
        try {
            threads::spawn_named(name, std::move(body)).detach();
            return {};
        } catch (const std::exception& e) {
            return fail(ErrorKind::Other, e.what());
        }
    };
}

// One worker: takes jobs until the pool closes or it has waited a whole
// idle period for none.
void worker(std::shared_ptr<Pool::Inner> pool) {
    std::unique_lock lock(pool->mu);
    for (;;) {
        bool timed_out = false;
        while (pool->queue.empty()) {
            if (pool->closed || timed_out) {
                --pool->workers;
                return;
            }
            ++pool->idle;
            timed_out = pool->wake.wait_for(lock, pool->options.idle_exit) == std::cv_status::timeout;
            --pool->idle;
        }
        Job job = std::move(pool->queue.front());
        pool->queue.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // whatever the job holds goes outside the lock
        lock.lock();
    }
}

}  // namespace

Pool::Pool(Options options) : inner_(std::make_shared<Inner>()) {
    if (!options.start_thread) options.start_thread = detached_named(options.thread_name);
    inner_->options = std::move(options);
}

bool Pool::submit(Job job) {
    auto& in = *inner_;
    std::unique_lock lock(in.mu);
    if (in.closed || in.queue.size() >= in.options.max_queued) return false;
    in.queue.push_back(std::move(job));
    if (in.idle < in.queue.size() && in.workers < in.options.max_workers) {
        ++in.workers;
        auto started = in.options.start_thread([pool = inner_] { worker(pool); });
        if (!started) {
            --in.workers;
            log::warn(in.options.log_target, "could not start a {}: {}", in.options.worker_noun,
                      started.error().to_string());
            if (in.workers == 0) {
                Job undone = std::move(in.queue.back());
                in.queue.pop_back();
                lock.unlock();
                if (!in.options.run_here_without_workers) return false;
                undone();
                return true;
            }
        }
    }
    lock.unlock();
    in.wake.notify_one();
    return true;
}

void Pool::close() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(inner_->mu);
        inner_->closed = true;
        dropped.swap(inner_->queue);
    }
    inner_->wake.notify_all();
    // Dropped outside the lock: what a job holds may be the last handle of
    // something that submits.
}

Counts Pool::counts() const {
    std::lock_guard lock(inner_->mu);
    return Counts{inner_->queue.size(), inner_->workers, inner_->idle};
}

}  // namespace lorv_core::base::workers
