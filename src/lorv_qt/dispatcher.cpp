/*
 * Runs interface tasks as events of one context object and hands background tasks to the pool.
 * Delayed tasks and descriptor watches draw their ids from the same counter and sit in maps
 * without a lock, so they are to be made and cancelled on the interface thread, where the context
 * lives; post_main() may be called from any thread.
 */
#include "lorv_qt/dispatcher.hpp"

#include "lorv_ui/log.hpp"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <thread>

#include <algorithm>
#include <chrono>
#include <exception>

namespace lorv::qt {

namespace {

// An unknown core count, reported as 0, gives 2 workers; 16 cores give 8.
unsigned default_threads() { return std::clamp(std::thread::hardware_concurrency(), 2u, 8u); }

// Interface code never lets an exception unwind through Qt's event loop.
void run_guarded(const ui::Task0& task) {
    try {
        task();
    } catch (const std::exception& e) {
        ui::log_warn("interface task failed: {}", e.what());
    } catch (...) {
        ui::log_warn("interface task failed");
    }
}

}  // namespace

QtDispatcher::QtDispatcher(unsigned background_threads)
    : pool_(background_threads ? background_threads : default_threads(), "lorv-background") {}

// The timers are children of the context and go with it.
QtDispatcher::~QtDispatcher() = default;

bool QtDispatcher::is_main_thread() const { return QThread::currentThread() == context_.thread(); }

void QtDispatcher::post_main(ui::Task0 task) {
    // Queued even when called on the interface thread, so the task never runs inside the caller.
    QMetaObject::invokeMethod(
        &context_, [task = std::move(task)] { run_guarded(task); }, Qt::QueuedConnection);
}

void QtDispatcher::post_background(ui::Task0 task) { pool_.post(std::move(task)); }

std::uint64_t QtDispatcher::post_delayed(ui::Duration delay, ui::Task0 task) {
    std::uint64_t id = next_id_++;
    auto* timer = new QTimer(&context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Rounded up, since rounding down would fire early: 1.2 ms becomes 2. A negative delay becomes
    // 0, and the cap keeps the count within the timer's int interval.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, ui::Duration::zero()));
    timer->setInterval(std::chrono::milliseconds(std::min<std::int64_t>(ms.count(), INT32_MAX)));
    QObject::connect(timer, &QTimer::timeout, &context_, [this, id, task = std::move(task)] {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        it->second->deleteLater();
        // Forgotten before the task runs, so a task that cancels its own id does nothing and may
        // post new delays freely.
        timers_.erase(it);
        run_guarded(task);
    });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

void QtDispatcher::cancel_delayed(std::uint64_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // Deletion is deferred, so the timer is stopped first; an id that has fired or was cancelled
    // is ignored above.
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

std::uint64_t QtDispatcher::watch_readable(int fd, ui::Task0 on_readable) {
    std::uint64_t id = next_id_++;
    // The notifier keeps firing while input is waiting, so the task has to read it. The descriptor
    // stays the caller's and is not closed here.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &context_);
    QObject::connect(notifier, &QSocketNotifier::activated, &context_,
                     [task = std::move(on_readable)] { run_guarded(task); });
    watches_.emplace(id, notifier);
    return id;
}

void QtDispatcher::unwatch(std::uint64_t id) {
    auto it = watches_.find(id);
    if (it == watches_.end()) return;
    // Its own task may be running: it goes once that has returned.
    it->second->setEnabled(false);
    it->second->deleteLater();
    watches_.erase(it);
}

ui::Instant QtDispatcher::now() const { return ui::Clock::now(); }

}  // namespace lorv::qt
