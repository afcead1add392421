#pragma once
// When the next frame of a stream of changes may start. After a still
// spell the change is drawn at once (a key's echo reaches the screen as soon
// as it lands); while changes keep coming (a program printing a large file,
// an animation) frames start at most once per interval, and everything that
// changed in between is drawn together.
//
// Credit for frames builds up with time, one frame per interval, up to a
// burst: a change that follows a frame drawn for another reason (the key
// press itself, a hover) is not made to wait a whole interval. Changes that
// stop (a program's last screenful, the prompt after a file printed) may be
// drawn a pause after they stop, once half an interval's credit is earned,
// rather than when the whole interval is over.

#include "lorv_ui/platform.hpp"

namespace lorv::ui {

class FramePacer {
public:
    static constexpr Duration kInterval = std::chrono::microseconds(8333);  // 120 frames a second
    static constexpr double kBurst = 2;
    // Changes that leave this long a gap have stopped for now.
    static constexpr Duration kPause = std::chrono::microseconds(1000);

    // How long a frame asked for at `now` has to wait (zero: draw now).
    Duration wait(Instant now) const;
    // Whether a frame whose changes have stopped may start at `now`, ahead
    // of `wait`.
    bool may_start_early(Instant now) const;
    // A frame started at `now`.
    void started(Instant now);

private:
    double credit_at(Instant now) const;

    double credit_ = kBurst;
    Instant last_{};
    bool any_ = false;
};

}  // namespace lorv::ui
