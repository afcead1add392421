#include "lorv_app/terminal/link/read_seat.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace lorv_app::terminal::link {

lorv_core::base::Result<std::shared_ptr<ReadSeat>> ReadSeat::create() {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return lorv_core::base::fail(lorv_core::base::Error::os(errno, "make the pane reader's wake-up descriptor"));
    return std::shared_ptr<ReadSeat>(new ReadSeat(lorv_core::platform::UniqueFd(fd)));
}

// --- the interface thread ------------------------------------------------------

void ReadSeat::read_on_loop(LoopHooks hooks) {
    std::uint64_t generation = 0;
    bool parked = false;
    {
        std::lock_guard lock(mu_);
        // A loop that would never watch the socket leaves the thread alone.
        if (ended_ || !hooks.dispatcher || !hooks.dispatcher->watches_fds() || want_ == Want::Loop) return;
        if (lent_) {
            // Lent for a burst, the link stays with the thread until the
            // burst is over: asked for again at every frame (a pane whose
            // cursor does not blink asks when it renders), it was taken back
            // at the frame's start and then lay unread through the paint,
            // stopping the program's output for as long.
            hooks_ = std::make_shared<const LoopHooks>(std::move(hooks));
            return;
        }
        want_ = Want::Loop;
        lent_ = false;
        hooks_ = std::make_shared<const LoopHooks>(std::move(hooks));
        generation = ++generation_;
        // Handed back a moment ago and not gone on yet: still parked, with
        // its state as it left it, and no hand-over will be posted.
        parked = parked_;
    }
    if (parked) {
        take_over(generation);
        return;
    }
    const std::uint64_t one = 1;
    // A full counter is a wake-up already.
    (void)!::write(wake_.get(), &one, sizeof one);
}

void ReadSeat::read_on_thread() {
    std::lock_guard lock(mu_);
    // A link lent for a burst stays with the thread.
    lent_ = false;
    if (want_ == Want::Thread) return;
    want_ = Want::Thread;
    stop_watching();
    cv_.notify_all();
}

bool ReadSeat::on_loop() const {
    std::lock_guard lock(mu_);
    return watch_ != 0;
}

void ReadSeat::nudge() {
    {
        std::lock_guard lock(mu_);
        if (ended_) return;
        // A turn of its own: the caller may be inside the owner's update,
        // which the step's hooks update too.
        if (watch_ != 0) {
            hooks_->dispatcher->post_main([weak = weak_from_this()] {
                if (auto seat = weak.lock()) seat->run_step();
            });
            return;
        }
    }
    // The thread looks at its work again; it takes the link only when the
    // loop wants it.
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

void ReadSeat::end() {
    std::lock_guard lock(mu_);
    ended_ = true;
    lent_ = false;
    stop_watching();
    cv_.notify_all();
}

void ReadSeat::stop_watching() {
    if (hooks_) {
        if (watch_) hooks_->dispatcher->unwatch(watch_);
        if (timer_) hooks_->dispatcher->cancel_delayed(timer_);
    }
    watch_ = 0;
    timer_ = 0;
}

void ReadSeat::take_over(std::uint64_t generation) {
    {
        std::lock_guard lock(mu_);
        if (ended_ || !parked_ || want_ != Want::Loop || generation != generation_ || watch_) return;
        watch_ = hooks_->dispatcher->watch_readable(socket_, [weak = weak_from_this()] {
            if (auto seat = weak.lock()) seat->run_step();
        });
        if (!watch_) {
            // This loop watches nothing: the thread reads on.
            want_ = Want::Thread;
            cv_.notify_all();
            return;
        }
    }
    // What the thread left for later (an open synchronized update's end).
    run_step();
}

void ReadSeat::run_step() {
    // Held for the step: the owner's hooks may ask for the loop again, with
    // hooks of their own, while these run.
    std::shared_ptr<const LoopHooks> hooks;
    {
        std::lock_guard lock(mu_);
        if (!watch_ || !step_) return;
        hooks = hooks_;
        if (timer_) {
            hooks->dispatcher->cancel_delayed(timer_);
            timer_ = 0;
        }
    }
    // step_ changes only while the loop does not watch, and the step calls
    // nothing of the seat.
    if (hooks->before) hooks->before();
    const Stepped stepped = step_();
    {
        std::lock_guard lock(mu_);
        if (!stepped.go) {
            // The link is gone; the parked thread has nothing left to do.
            ended_ = true;
            stop_watching();
            cv_.notify_all();
        } else if (stepped.bulk && watch_) {
            // The thread parses the rest of the burst while the loop paints.
            want_ = Want::Thread;
            lent_ = true;
            stop_watching();
            cv_.notify_all();
        } else if (stepped.due && watch_) {
            const auto wait = std::max(*stepped.due - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
            timer_ = hooks->dispatcher->post_delayed(wait, [weak = weak_from_this()] {
                if (auto seat = weak.lock()) {
                    seat->timer_ = 0;
                    seat->run_step();
                }
            });
        }
    }
    if (hooks->after) hooks->after();
}

// --- the reader thread -------------------------------------------------------------

bool ReadSeat::loop_wanted() {
    std::uint64_t count = 0;
    (void)!::read(wake_.get(), &count, sizeof count);
    std::lock_guard lock(mu_);
    return want_ == Want::Loop && !ended_;
}

bool ReadSeat::park(int socket, Step step) {
    std::unique_lock lock(mu_);
    if (ended_) return false;
    if (want_ != Want::Loop) return true;
    parked_ = true;
    socket_ = socket;
    step_ = std::move(step);
    hooks_->dispatcher->post_main([weak = weak_from_this(), generation = generation_] {
        if (auto seat = weak.lock()) seat->take_over(generation);
    });
    cv_.wait(lock, [&] { return ended_ || want_ == Want::Thread; });
    parked_ = false;
    step_ = nullptr;
    return !ended_;
}

bool ReadSeat::lent() const {
    std::lock_guard lock(mu_);
    return lent_;
}

void ReadSeat::give_back() {
    std::lock_guard lock(mu_);
    if (!lent_ || ended_ || want_ != Want::Thread) return;
    lent_ = false;
    want_ = Want::Loop;
    ++generation_;
}

void ReadSeat::thread_ended() {
    std::lock_guard lock(mu_);
    ended_ = true;
    cv_.notify_all();
}

}  // namespace lorv_app::terminal::link
