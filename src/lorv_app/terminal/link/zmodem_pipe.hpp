#pragma once
// The hand-over of a pane's ZMODEM transfer between the pane's reader
// thread, which sees a transfer start in the output and from then on
// diverts the output here, and the interface thread, which runs the
// transfer on those bytes and ends it. One pipe per pane, shared by the
// reader and the view.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace lorv_app::terminal::link {

// What the reader saw start.
enum class ZmodemKind : std::uint8_t {
    None = 0,
    Receive = 1,  // a sender's ZRQINIT: the far side offers files, the pane receives
    Send = 2,     // a receiver's ZRINIT: the far side waits for files, the pane sends
};

class ZmodemPipe {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Diverted output kept at most before a push.
    static constexpr std::size_t kInboundLimit = 4u << 20;
    // Closing bytes of a finished transfer dropped at most.
    static constexpr std::size_t kTrailerLimit = 16;
    // Output kept between reads so a start header split across two reads
    // is still seen.
    static constexpr std::size_t kLookBehind = 8;

    // Reader thread: appends, keeping only the newest part of what is held
    // so that it and the new bytes fit 4 MiB; the new bytes go in whole.
    void push_inbound(std::span<const std::uint8_t> bytes);
    // Interface thread: everything diverted so far.
    Bytes take_inbound();
    // Interface thread, when a transfer stops for whatever reason: the
    // flags cleared, the queue and the look-behind emptied.
    void end();

    // Reader thread, on a start header: kind, trailer cleared, active.
    void begin(ZmodemKind kind);
    // Interface thread: the start request, reset to none in the same step.
    ZmodemKind take_kind();
    // Interface thread, after a transfer that completed (and after end()).
    void swallow_trailer() { trailer_.store(true, std::memory_order_release); }

    bool active() const { return active_.load(std::memory_order_relaxed); }
    bool trailer() const { return trailer_.load(std::memory_order_acquire); }

    // Reader thread: routes one chunk of pane output. While a transfer runs
    // all of it goes to inbound; otherwise a finished transfer's leftovers
    // are dropped and a start header diverts the output from it on. The
    // result, a part of `output`, is what the terminal emulator gets.
    std::span<const std::uint8_t> route_output(std::span<const std::uint8_t> output);

private:
    std::mutex inbound_mutex_;
    Bytes inbound_;
    std::mutex held_mutex_;
    Bytes held_;
    std::atomic<bool> active_{false};
    std::atomic<std::uint8_t> kind_{0};
    std::atomic<bool> trailer_{false};
};

}  // namespace lorv_app::terminal::link
