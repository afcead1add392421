#pragma once
// The framework's dispatcher on the Qt event loop: tasks for the interface
// thread are queued events of a context object, delayed tasks are
// single-shot precise timers, watched descriptors are socket notifiers of
// the same loop, background tasks go to a pool of workers named
// "lorv-background". Nothing
// here runs while nothing is queued: an idle interface costs no CPU.

#include "lorv_ui/executor.hpp"
#include "lorv_ui/platform.hpp"

#include <QObject>

#include <cstdint>
#include <memory>
#include <unordered_map>

class QSocketNotifier;
class QTimer;

namespace lorv::qt {

class QtDispatcher : public ui::Dispatcher {
public:
    // Must be made on the interface thread (the one running the Qt loop).
    explicit QtDispatcher(unsigned background_threads = 0);
    ~QtDispatcher() override;

    bool is_main_thread() const override;
    void post_main(ui::Task0 task) override;
    void post_background(ui::Task0 task) override;
    std::uint64_t post_delayed(ui::Duration delay, ui::Task0 task) override;
    void cancel_delayed(std::uint64_t id) override;
    ui::Instant now() const override;
    std::uint64_t watch_readable(int fd, ui::Task0 on_readable) override;
    void unwatch(std::uint64_t id) override;
    bool watches_fds() const override { return true; }

    std::size_t pending_delayed() const { return timers_.size(); }

private:
    QObject context_;
    ui::ThreadPool pool_;
    std::unordered_map<std::uint64_t, QTimer*> timers_;
    std::unordered_map<std::uint64_t, QSocketNotifier*> watches_;
    std::uint64_t next_id_ = 1;
};

}  // namespace lorv::qt
