#pragma once
// When the next frame of a stream of changes may start. After a still
// spell the change is drawn at once (a key's echo reaches the screen as soon
// as it lands); while changes keep coming (a program printing a large file,
// an animation) frames start at most once per interval, and everything that
// changed in between is drawn together.
//
// Credit for frames builds up with time, one frame per interval, up to a
// burst: a change that follows a frame drawn for another reason (the key
// press itself, a hover) is not made to wait a whole interval.

#include "lorv_ui/platform.hpp"

namespace lorv::ui {

class FramePacer {
public:
    static constexpr Duration kInterval = std::chrono::microseconds(8333);  // 120 frames a second
    static constexpr double kBurst = 2;

    // How long a frame asked for at `now` has to wait (zero: draw now).
    Duration wait(Instant now) const;
    // A frame started at `now`.
    void started(Instant now);

private:
    double credit_at(Instant now) const;

    double credit_ = kBurst;
    Instant last_{};
    bool any_ = false;
};

}  // namespace lorv::ui
