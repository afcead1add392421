#pragma once
// When the reader loop reads a pane nobody looks at (its controller has it
// off screen and nobody observes it). Read as it comes, a program that
// pours output in small pieces (`yes`, a build's log in a tab not shown)
// cost a wake-up, a read, the sniffers and a send to the window for every
// few bytes; resting between reads, each read takes what came meanwhile.
// A program that writes now and then is read at once, so what it asks for
// (DA1, a cursor report) or rings goes out as it comes.

#include <chrono>
#include <cstddef>
#include <optional>

namespace lorv_core::server::pane {

class UnseenPace {
public:
    using Clock = std::chrono::steady_clock;

    // A pane read again this soon after its last read waits out the rest.
    static constexpr std::chrono::milliseconds kRest{1};
    // Rests let through what the terminal holds between two reads (about
    // 20 KiB a rest): a program that writes faster would wait on them.
    // Over each span of this long, a pane whose output came at this pace or
    // more is read as it comes for the next, longer span, which is looked
    // at the same way.
    static constexpr std::chrono::milliseconds kGauge{50};
    static constexpr std::chrono::milliseconds kFastFor{250};
    static constexpr double kFastBytesPerSecond = 10e6;

    // Until when a read that could start `now` waits; none: read now.
    std::optional<Clock::time_point> rest_until(Clock::time_point now) const {
        if (!last_read_ || fast_ || now - *last_read_ >= kRest) return std::nullopt;
        return *last_read_ + kRest;
    }
    // A read that started at `now` took `n` bytes.
    void read(std::size_t n, Clock::time_point now) {
        last_read_ = now;
        if (span_bytes_ == 0) span_since_ = now;
        span_bytes_ += n;
        const auto span = now - span_since_;
        if (span < (fast_ ? kFastFor : kGauge)) return;
        fast_ = double(span_bytes_) >= kFastBytesPerSecond * std::chrono::duration<double>(span).count();
        span_since_ = now;
        span_bytes_ = 0;
    }
    bool fast() const { return fast_; }

private:
    std::optional<Clock::time_point> last_read_;
    bool fast_ = false;
    Clock::time_point span_since_{};
    std::size_t span_bytes_ = 0;
};

}  // namespace lorv_core::server::pane
