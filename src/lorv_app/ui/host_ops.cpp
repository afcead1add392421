/*
 * Runs blocking jobs on a small pool of worker threads and words their errors for the user.
 * `submit` queues a job and adds a thread when too few are idle; workers take jobs in order and
 * leave after an idle period. Pool and workers share one `Inner` under a single mutex, and a job
 * that throws is logged without ending its worker.
 */
#include "lorv_app/ui/host_ops.hpp"

#include <cerrno>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"

namespace lorv_app::ui::host_ops {

namespace blocking {

namespace {

constexpr std::string_view kTarget = "lorv_app::ui::host_ops::blocking";

// Turns a failed thread start into an error value, so `submit` can fall back instead of throwing.
Result<void> start_detached(std::function<void()> body) {
    try {
        lorv_core::base::threads::spawn_named("lorv-host-op", std::move(body)).detach();
        return {};
    } catch (const std::exception& e) {
        return lorv_core::base::fail(lorv_core::base::ErrorKind::Other, e.what());
    }
}

}  // namespace

// Workers hold this through a shared pointer, so it outlives the `Pool` for as long as one of them
// runs. `threads` includes workers that are still starting; `idle` counts only those waiting. Both
// change under `mu`.
struct Pool::Inner {
    Options options;
    mutable std::mutex mu;
    std::condition_variable wake;
    std::deque<Job> queue;
    std::size_t threads = 0;
    std::size_t idle = 0;
};

namespace {

// No failure of a job may end its worker or the process.
void run_job(Job& job) {
    try {
        job();
    } catch (...) {
        lorv_core::base::log::warn(kTarget, "a host operation failed: {}",
                                   thrown_error(std::current_exception()).to_string());
    }
}

// One worker: takes jobs until it has waited a whole idle period for none.
void worker(std::shared_ptr<Pool::Inner> pool) {
    std::unique_lock lock(pool->mu);
    while (true) {
        while (pool->queue.empty()) {
            ++pool->idle;
            bool woken = pool->wake.wait_for(lock, pool->options.idle_exit) == std::cv_status::no_timeout;
            --pool->idle;
            // A job may arrive just as the wait times out, so the queue is checked again before
            // leaving. The count drops under the same lock, so `submit` never relies on a worker
            // that is about to end.
            if (!woken && pool->queue.empty()) {
                --pool->threads;
                return;
            }
        }
        Job job = std::move(pool->queue.front());
        pool->queue.pop_front();
        // Unlocked while the job runs, so others can submit and take jobs meanwhile.
        lock.unlock();
        run_job(job);
        // Destroys the job and its captures before locking again; a captured object whose
        // destructor calls `submit` would otherwise deadlock.
        job = nullptr;
        lock.lock();
    }
}

}  // namespace

Pool::Pool(Options options) : inner_(std::make_shared<Inner>()) {
    if (!options.start_thread) options.start_thread = start_detached;
    inner_->options = std::move(options);
}

void Pool::submit(Job job) {
    std::unique_lock lock(inner_->mu);
    inner_->queue.push_back(std::move(job));
    // The new job is already counted: one idle worker and two queued jobs start another thread,
    // two idle workers do not.
    if (inner_->idle < inner_->queue.size() && inner_->threads < inner_->options.max_workers) {
        ++inner_->threads;
        // `mu` is held here, so `start_thread` must not run the body on the calling thread; the
        // worker locks the same mutex first.
        auto started = inner_->options.start_thread([pool = inner_] { worker(pool); });
        if (!started) {
            --inner_->threads;
            lorv_core::base::log::warn(kTarget, "could not start a host-op thread: {}", started.error().to_string());
            // With no worker left to take it, the job just pushed runs on the caller's thread,
            // which blocks until it ends. If other workers exist, the job stays queued for them.
            if (inner_->threads == 0) {
                Job now = std::move(inner_->queue.back());
                inner_->queue.pop_back();
                lock.unlock();
                run_job(now);
                return;
            }
        }
    }
    lock.unlock();
    inner_->wake.notify_one();
}

std::size_t Pool::threads() const {
    std::lock_guard lock(inner_->mu);
    return inner_->threads;
}

std::size_t Pool::idle() const {
    std::lock_guard lock(inner_->mu);
    return inner_->idle;
}

std::size_t Pool::queued() const {
    std::lock_guard lock(inner_->mu);
    return inner_->queue.size();
}

// Created on first use and never destroyed, so it stays usable while the process exits.
Pool& pool() {
    static auto* p = new Pool();
    return *p;
}

}  // namespace blocking

// Rethrows to recover the type, which is the only way to read an exception pointer; `e` must not
// be null.
Error thrown_error(std::exception_ptr e) {
    try {
        std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
        return Error(lorv_core::base::ErrorKind::Other, std::string("host operation failed: ") + ex.what());
    } catch (...) {
        return Error(lorv_core::base::ErrorKind::Other, "host operation failed");
    }
}

std::string error_text(const Error& error) {
    using lorv_core::base::ErrorKind;
    // The system error is tried before the broader kind, so a full disk is named as such whatever
    // kind the error carries.
    switch (error.os_errno()) {
        case EROFS: return "That location is read-only.";
        case ENOSPC: return "There is no space left on the disk.";
        case EBUSY: return "Something else has it open.";
        default: break;
    }
    switch (error.kind()) {
        case ErrorKind::NotFound: return "It is not there any more.";
        case ErrorKind::PermissionDenied: return "You do not have permission.";
        case ErrorKind::TimedOut: return "The machine did not answer in time.";
        default: return error.to_string();
    }
}

// With the context "Rename" and EBUSY this reads "Rename: Something else has it open."
std::string notification_text(std::string_view context, const Error& error) {
    return std::string(context) + ": " + error_text(error);
}

}  // namespace lorv_app::ui::host_ops
