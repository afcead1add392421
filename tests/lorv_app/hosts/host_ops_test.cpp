// The host-operation pool, landings, failure wording and the small caches.
// Waits have generous limits and only guard against a hang.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <latch>
#include <thread>

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_core/base/log.hpp"

using namespace lorv_app::hosts;
using lorv_core::base::ErrorKind;

namespace {

// Runs real worker threads and checks what comes back from them: how the pool starts, reuses and
// ends workers, and how HostOps brings a job's result back as a task. Jobs run on the pool, but
// their landings wait in a Tasks queue until the test drains it, so the test decides when a
// landing happens. Pool state that changes on other threads is polled with eventually. The error
// wording and the two caches are checked on the test's own thread.
constexpr auto kPatience = std::chrono::seconds(30);

// Polls every 5 ms and gives up with false after kPatience, so a condition that never holds fails
// the test instead of hanging it. The condition runs on the calling thread and must do its own
// locking or read atomics.
template <class F>
bool eventually(F cond) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The interface thread's task queue, drained by the test.
struct Tasks {
    // Guards q, which workers fill while the test thread empties it.
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> q;

    Post post() {
        // The returned function holds a plain pointer to this queue, so the Tasks object must
        // outlive every job that may still post.
        return [this](std::function<void()> f) {
            {
                std::lock_guard l(mu);
                q.push_back(std::move(f));
            }
            cv.notify_all();
        };
    }
    // Runs the next posted task, waiting for one.
    bool run_one() {
        std::unique_lock l(mu);
        // The predicate also covers a task posted before the wait began, whose notification nobody
        // heard.
        if (!cv.wait_for(l, kPatience, [&] { return !q.empty(); })) return false;
        auto f = std::move(q.front());
        q.pop_front();
        // The task runs without the lock, so it may post another task without deadlocking on mu.
        l.unlock();
        f();
        return true;
    }
};

}  // namespace

TEST(HostOpPool, ABurstStartsAtMostSixtyFourWorkersAndTheRestWait) {
    blocking::Pool pool;
    std::latch gate(1);
    std::atomic<int> done{0};
    for (int i = 0; i < 100; ++i)
        pool.submit([&] {
            gate.wait();
            ++done;
        });
    // The count is exact as soon as the last submit returns, because the gate keeps every job from
    // finishing and no worker can become idle.
    EXPECT_EQ(pool.threads(), 64u);
    // Workers take their jobs in their own time, so the queue only settles at 100 - 64 = 36 after
    // a while.
    EXPECT_TRUE(eventually([&] { return pool.queued() == 36; }));
    gate.count_down();
    EXPECT_TRUE(eventually([&] { return done == 100; }));
    EXPECT_LE(pool.threads(), 64u);
}

TEST(HostOpPool, QueuedJobsRunInSubmissionOrderAndAnIdleWorkerIsReused) {
    // A single worker makes the order certain: the gated job holds it while the ten others queue
    // up. With more workers the pushes could interleave.
    blocking::Pool pool({.max_workers = 1});
    std::latch gate(1);
    std::mutex mu;
    std::vector<int> order;
    pool.submit([&] { gate.wait(); });
    for (int i = 0; i < 10; ++i)
        pool.submit([&, i] {
            std::lock_guard l(mu);
            order.push_back(i);
        });
    gate.count_down();
    EXPECT_TRUE(eventually([&] {
        std::lock_guard l(mu);
        return order.size() == 10;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    blocking::Pool wide;
    std::atomic<int> ran{0};
    wide.submit([&] { ++ran; });
    // Waiting for idle as well as ran matters: the job counts itself before its worker is free
    // again, and a submit in that gap could start a second thread.
    EXPECT_TRUE(eventually([&] { return ran == 1 && wide.idle() == 1; }));
    wide.submit([&] { ++ran; });
    EXPECT_EQ(wide.threads(), 1u);
    EXPECT_TRUE(eventually([&] { return ran == 2; }));
}

TEST(HostOpPool, IdleWorkersEndAndTheNextJobStartsAnother) {
    blocking::Pool pool({.idle_exit = std::chrono::milliseconds(50)});
    std::atomic<int> ran{0};
    pool.submit([&] { ++ran; });
    // The thread count falls to 0 once the worker has waited 50 ms without work, so the next
    // submit has to start a new one.
    EXPECT_TRUE(eventually([&] { return ran == 1 && pool.threads() == 0; }));
    pool.submit([&] { ++ran; });
    EXPECT_TRUE(eventually([&] { return ran == 2; }));
}

TEST(HostOpPool, WithoutAnyWorkerTheJobRunsInSubmit) {
    std::vector<std::string> logged;
    lorv_core::base::log::install(
        [&](lorv_core::base::log::Level, std::string_view target, std::string_view msg) {
            logged.push_back(std::string(target) + " | " + std::string(msg));
        },
        lorv_core::base::log::Level::Warn);
    // Every attempt to start a thread fails, so submit has no worker to hand the job to and runs
    // it on the calling thread. That is why the plain variable below can be read right after
    // submit, without waiting.
    blocking::Pool pool({.start_thread = [](std::function<void()>) -> lorv_core::base::Result<void> {
        return lorv_core::base::fail(ErrorKind::Other, "no threads today");
    }});
    std::thread::id where;
    pool.submit([&] { where = std::this_thread::get_id(); });
    // The sink holds the local vector by reference, so it is taken out before the test can return.
    lorv_core::base::log::install(nullptr, lorv_core::base::log::Level::Error);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_EQ(pool.threads(), 0u);
    EXPECT_EQ(pool.queued(), 0u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "lorv_app::hosts | could not start a host-op thread: no threads today");
}

TEST(HostOpPool, AThrowingJobLeavesItsWorkerRunning) {
    blocking::Pool pool({.max_workers = 1});
    std::atomic<int> ran{0};
    pool.submit([] { throw std::runtime_error("boom"); });
    // A thrown int is not a std::exception, so the worker has to survive both kinds before the one
    // counting job can run.
    pool.submit([] { throw 7; });
    pool.submit([&] { ++ran; });
    EXPECT_TRUE(eventually([&] { return ran == 1; }));
    EXPECT_EQ(pool.threads(), 1u);
}

TEST(HostOps, LandingsFollowTheirViewsAndThrownErrorsArriveAsErrors) {
    Tasks tasks;
    struct View {
        std::vector<int> got;
    };
    auto view = std::make_shared<View>();
    // The job returns a plain int, yet the landing receives a Result, so thrown errors and values
    // take the same path.
    HostOps::run(
        tasks.post(), std::weak_ptr<View>(view), [] { return 7; },
        [](View& v, Result<int> r) { v.got.push_back(r.value()); });
    ASSERT_TRUE(tasks.run_one());
    EXPECT_EQ(view->got, std::vector<int>{7});

    std::string stored;
    auto gone = std::make_shared<View>();
    std::weak_ptr<View> gone_weak = gone;
    HostOps::run(
        tasks.post(), gone_weak, [] { return 1; }, [&](View&, Result<int>) { stored = "view landing"; });
    // No view is attached here, so this landing runs whatever happens to the others. A job that
    // already returns a Result is passed on without a second wrapping.
    HostOps::run_detached(
        tasks.post(), []() -> Result<std::string> { return std::string("status"); },
        [&](Result<std::string> r) { stored = r.value(); });
    // The view dies after its job was submitted but before its landing is drained. A task is still
    // posted for it, hence two run_one calls, but its landing is skipped. The two tasks may arrive
    // in either order, as only the detached one writes to stored.
    gone.reset();
    ASSERT_TRUE(tasks.run_one());
    ASSERT_TRUE(tasks.run_one());
    EXPECT_EQ(stored, "status");

    auto window = std::make_shared<int>(0);
    // Shows that the landing ran at all; a skipped landing would also skip the check inside it.
    bool landed = false;
    HostOps::run_in(
        tasks.post(), std::weak_ptr<int>(window), std::weak_ptr<View>(view),
        []() -> int { throw std::runtime_error("disk on fire"); },
        [&](int&, View&, Result<int> r) {
            landed = true;
            EXPECT_EQ(r.error().message(), "host operation failed: disk on fire");
        });
    ASSERT_TRUE(tasks.run_one());
    EXPECT_TRUE(landed);
}

TEST(HostOps, NotificationWording) {
    struct Window : Notifications {
        std::vector<std::string> shown;
        void notify(std::string text) override { shown.push_back(std::move(text)); }
    } w;
    // System error numbers and timeouts get fixed sentences, so the text "late" is not shown,
    // while an Unsupported error keeps its own message. The title and a colon go in front of each.
    struct Case {
        lorv_core::base::Error error;
        const char* want;
    } cases[] = {
        {lorv_core::base::Error::os(ENOENT), "Open: It is not there any more."},
        {lorv_core::base::Error::os(EACCES), "Open: You do not have permission."},
        {lorv_core::base::Error::os(EROFS), "Open: That location is read-only."},
        {lorv_core::base::Error::os(ENOSPC), "Open: There is no space left on the disk."},
        {lorv_core::base::Error::os(EBUSY), "Open: Something else has it open."},
        {lorv_core::base::Error(ErrorKind::TimedOut, "late"), "Open: The machine did not answer in time."},
        {lorv_core::base::Error(ErrorKind::Unsupported, "ssh host does not support watch"),
         "Open: ssh host does not support watch"},
    };
    for (const auto& c : cases) HostOps::notify_err(w, "Open", c.error);
    ASSERT_EQ(w.shown.size(), std::size(cases));
    for (std::size_t i = 0; i < w.shown.size(); ++i) EXPECT_EQ(w.shown[i], cases[i].want);
}

TEST(HostCaches, ByHostKeepsHostsApart) {
    ByHost<int> cache;
    // insert returns the value it displaced, or nothing for a new key.
    EXPECT_EQ(cache.insert(HostId{1}, "/a/b", 1), std::nullopt);
    EXPECT_TRUE(cache.has_host(HostId{1}));
    // Paths are compared as written, not normalised, so this is a second entry beside "/a/b" and
    // displaces nothing.
    EXPECT_EQ(cache.insert(HostId{1}, "/a/./b", 2), std::nullopt);
    EXPECT_EQ(cache.insert(HostId{1}, "/a/b", 3), 1);
    EXPECT_EQ(*cache.get(HostId{1}, "/a/b"), 3);
    EXPECT_EQ(cache.get(HostId{2}, "/a/b"), nullptr);
    EXPECT_EQ(cache.remove(HostId{1}, "/nope"), std::nullopt);
    EXPECT_EQ(cache.remove(HostId{2}, "/a/b"), std::nullopt);
    EXPECT_EQ(cache.remove(HostId{1}, "/a/b"), 3);
    // Host 1 still holds "/a/./b" after the removal.
    EXPECT_TRUE(cache.has_host(HostId{1}));
    cache.insert(HostId{0}, "/z", 9);
    std::vector<std::pair<std::uint64_t, std::string>> seen;
    cache.for_each([&](HostId h, std::filesystem::path p, int) { seen.emplace_back(h.value, p.string()); });
    // Host 0 was added last but is visited first, as hosts come in order of their id.
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::string>>{{0, "/z"}, {1, "/a/./b"}}));
}

TEST(HostCaches, InFlightMarksOnlyRunningRequestsStale) {
    InFlight<std::pair<std::uint64_t, std::string>> loads;
    loads.invalidate_all();
    EXPECT_TRUE(loads.start({0, "/a"}));
    // A request that is already running is not started twice.
    EXPECT_FALSE(loads.start({0, "/a"}));
    loads.invalidate_all();
    EXPECT_TRUE(loads.start({0, "/b"}));
    // land ends the request and tells whether it was invalidated while running. "/a" was running
    // during the second invalidate_all, but "/b" started after it and lands fresh.
    EXPECT_TRUE(loads.land({0, "/a"}));
    EXPECT_FALSE(loads.land({0, "/b"}));
    EXPECT_FALSE(loads.in_flight({0, "/a"}));
    // Landing clears the stale mark too, so it cannot carry over to a later request with the same
    // key.
    EXPECT_FALSE(loads.invalidated({0, "/a"}));
}
