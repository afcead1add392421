#pragma once
// The elastic worker pool: a queue of jobs and named worker threads started
// as queued work outnumbers the idle workers, up to a cap; a worker that
// waits a whole idle period for work ends. The control service runs each
// connection's requests on one, the interface its host operations.

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "lorv_core/base/error.hpp"

namespace lorv_core::base::workers {

// Run once, on a worker (or on the submitting thread, see Options). A job
// must not throw: nothing above it catches.
using Job = std::move_only_function<void()>;
// Starts a detached thread running the body; the reason when it cannot.
using ThreadStarter = std::function<Result<void>(std::function<void()>)>;

struct Options {
    std::size_t max_workers = 64;
    std::chrono::milliseconds idle_exit = std::chrono::seconds(30);
    // Default: a detached thread named `thread_name`.
    ThreadStarter start_thread{};
    // Beyond this many queued jobs, submit refuses.
    std::size_t max_queued = std::numeric_limits<std::size_t>::max();
    std::string thread_name = "lorv-worker";
    // A worker that cannot start is logged at warn under `log_target` as
    // "could not start a {worker_noun}: {reason}".
    std::string log_target = "lorv_core::base";
    std::string worker_noun = "worker";
    // When no worker runs and none can start: the job runs on the submitting
    // thread (true) or is refused (false).
    bool run_here_without_workers = false;
};

struct Counts {
    std::size_t queued = 0;
    std::size_t workers = 0;
    std::size_t idle = 0;
};

// Workers share the pool's state and outlive the object until they next
// look for work; destroying the pool closes it.
class Pool {
public:
    explicit Pool(Options options = {});
    ~Pool() { close(); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Queues the job and makes sure a worker will take it; never waits for
    // it. False, the job dropped, when the pool is closed or full, or when no
    // worker can run it and `run_here_without_workers` is off.
    bool submit(Job job);
    // Drops every queued job and wakes the idle workers, which end; running
    // jobs finish. Later submits are refused.
    void close();
    Counts counts() const;

    struct Inner;

private:
    std::shared_ptr<Inner> inner_;
};

}  // namespace lorv_core::base::workers
