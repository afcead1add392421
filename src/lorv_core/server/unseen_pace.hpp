#pragma once
// When the reader loop reads a pane nobody looks at (its controller has it
// off screen and nobody observes it). Read as it comes, a program that
// pours output in small pieces (`yes`, a build's log in a tab not shown)
// cost a wake-up, a read, the sniffers and a send to the window for every
// few bytes; resting between reads, each read takes what came meanwhile.
// A program that writes now and then is read at once, so what it asks for
// (DA1, a cursor report) or rings goes out as it comes.
//
// The rest follows the program's pace, so that a batch is about kBatch:
// the terminal holds only about 20 KiB between two reads, and a program
// that fills it waits for the reader, so a fast one gets shorter rests, one
// that filled it none, and one whose every read as it comes brings a batch
// is not made to rest.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>

namespace lorv_core::server::pane {

class UnseenPace {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::microseconds kLongest{1000};
    // Shorter than this, a rest costs more than it saves.
    static constexpr std::chrono::microseconds kShortest{100};
    static constexpr std::size_t kBatch = 8 << 10;
    // A read this large found the terminal all but full: the program waited.
    static constexpr std::size_t kFull = 16 << 10;
    // A read as it comes this small says the program dribbles: it rests.
    static constexpr std::size_t kDribble = 2 << 10;

    // Until when a read that could start `now` waits; none: read now.
    std::optional<Clock::time_point> rest_until(Clock::time_point now) const {
        if (!last_read_ || rest_ == Clock::duration::zero() || now - *last_read_ >= rest_) return std::nullopt;
        return *last_read_ + rest_;
    }
    // A read that started at `now` took `n` bytes.
    void read(std::size_t n, Clock::time_point now) {
        // Only a read that follows the one before closely says how fast the
        // program writes; one after a quiet spell leaves the rest as it is.
        const bool pouring = last_read_ && now - *last_read_ <= 2 * std::max<Clock::duration>(rest_, kLongest);
        last_read_ = now;
        if (!pouring) return;
        if (n >= kFull) {
            rest_ = Clock::duration::zero();
        } else if (rest_ == Clock::duration::zero()) {
            if (n < kDribble) rest_ = kShortest;
        } else if (n > kBatch) {
            rest_ /= 2;
            if (rest_ < kShortest) rest_ = Clock::duration::zero();
        } else if (n < kBatch / 2) {
            rest_ = std::min<Clock::duration>(2 * rest_, kLongest);
        }
    }
    // How long the pane rests now between reads (zero: read as it comes).
    Clock::duration rest() const { return rest_; }

private:
    std::optional<Clock::time_point> last_read_;
    Clock::duration rest_ = kLongest;
};

}  // namespace lorv_core::server::pane
