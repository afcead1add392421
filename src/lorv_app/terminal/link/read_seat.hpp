#pragma once
// Who reads a pane's link: its reader thread, or the interface loop itself.
// The pane the user types into is read by the loop (a watch on its socket):
// a key's echo is then parsed, and its strip drawn and put to the screen, in
// the same turn of the loop that reads it, instead of after a reader thread
// has woken the interface thread. Every other pane keeps its thread, so a
// hidden pane's flood is parsed beside the loop and never in its way.
//
// One of the two reads at a time, and the reader's state (the frame buffer,
// the parser, the pending batch) goes between them whole, so no byte is
// lost or taken out of order:
//  - to the loop: the interface thread asks; the reader thread, at the end
//    of its step (no whole frame left unhandled), parks and posts the
//    hand-over, and the interface thread then watches the socket;
//  - back: the interface thread stops watching and lets the parked thread
//    go on, in one call, so the loop never reads once the thread does.
// A dispatcher that watches no descriptors leaves the thread reading.
//
// The loop keeps the short reads (an echo, a prompt). A read of more than a
// screenful, or one that finds more waiting behind it, is the start of a
// burst (a file printed): the loop lends the link back to the thread, which
// parses the burst beside the loop while the loop paints, and the thread
// hands it to the loop again once a frame has passed with nothing to read,
// unless the pane lost the loop meanwhile.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "lorv_core/base/error.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_ui/platform.hpp"

namespace lorv_app::terminal::link {

class ReadSeat : public std::enable_shared_from_this<ReadSeat> {
public:
    // What the pane's owner does around the loop's reads: `before` keeps the
    // events the read queues from posting a pump of their own, `after`
    // takes them (both on the interface thread).
    struct LoopHooks {
        lorv::ui::Dispatcher* dispatcher = nullptr;
        std::function<void()> before;
        std::function<void()> after;
    };
    // What one read of the loop did: whether the link goes on, and when an
    // open synchronized update must end if nothing comes before.
    struct Stepped {
        bool go = true;
        std::optional<std::chrono::steady_clock::time_point> due;
        // The read was a burst's: the thread takes the link until it runs dry.
        bool bulk = false;
    };
    // One read on the reader's state, for the loop; valid while the thread
    // is parked.
    using Step = std::function<Stepped()>;

    static lorv_core::base::Result<std::shared_ptr<ReadSeat>> create();

    // --- the interface thread ---
    void read_on_loop(LoopHooks hooks);
    void read_on_thread();
    // The loop watches the link now.
    bool on_loop() const;
    // The reader has work that no input brings (output it held while the
    // pane was off screen): the loop steps in its next turn, or the thread
    // wakes.
    void nudge();
    // The link is closing: the loop stops watching and a parked thread
    // ends. Called before the socket is shut down.
    void end();

    // --- the reader thread ---
    // Readable when the interface thread has asked for something.
    int wake_fd() const { return wake_.get(); }
    // Whether the loop wants the link (and clears the wake).
    bool loop_wanted();
    // Hands the link (`socket`, read by `step`) to the loop and waits until
    // it is handed back; false when the link ended meanwhile (the thread
    // then ends).
    bool park(int socket, Step step);
    // The loop lent the link for a burst and wants it back when it is over.
    bool lent() const;
    // The burst is over (nothing came for a frame): the loop is asked to
    // read again; the thread parks at the end of its step.
    void give_back();
    // The thread ends on its own (its link died): nothing is handed over.
    void thread_ended();

private:
    enum class Want : std::uint8_t { Thread,
                                     Loop };
    ReadSeat(lorv_core::platform::UniqueFd wake) : wake_(std::move(wake)) {}
    void take_over(std::uint64_t generation);
    void run_step();
    // Stops the loop's reads; the caller holds the lock.
    void stop_watching();

    lorv_core::platform::UniqueFd wake_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    Want want_ = Want::Thread;
    bool parked_ = false;
    bool ended_ = false;
    bool lent_ = false;
    // Counts the asks, so a hand-over posted for an earlier one is void.
    std::uint64_t generation_ = 0;
    std::shared_ptr<const LoopHooks> hooks_;
    int socket_ = -1;
    Step step_;
    // Only the interface thread touches these two.
    std::uint64_t watch_ = 0;
    std::uint64_t timer_ = 0;
};

}  // namespace lorv_app::terminal::link
