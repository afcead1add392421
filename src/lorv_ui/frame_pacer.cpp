#include "lorv_ui/frame_pacer.hpp"

#include <algorithm>
#include <cmath>

namespace lorv::ui {

double FramePacer::credit_at(Instant now) const {
    if (!any_) return kBurst;
    double earned = std::chrono::duration<double>(now - last_) / std::chrono::duration<double>(kInterval);
    return std::min(kBurst, credit_ + std::max(earned, 0.0));
}

Duration FramePacer::wait(Instant now) const {
    double credit = credit_at(now);
    if (credit >= 1) return Duration::zero();
    auto missing = std::chrono::duration<double>(kInterval) * (1 - credit);
    return std::max(std::chrono::ceil<Duration>(missing), Duration(1));
}

bool FramePacer::may_start_early(Instant now) const { return credit_at(now) >= 0.5; }

void FramePacer::started(Instant now) {
    // A frame the platform asked for (an expose) may come without credit:
    // it is drawn all the same and the credit does not go below zero.
    credit_ = std::max(credit_at(now) - 1, 0.0);
    last_ = now;
    any_ = true;
}

}  // namespace lorv::ui
