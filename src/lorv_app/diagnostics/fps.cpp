/*
 * Times frames when the environment turns it on, and prints a line to stderr whenever the meter
 * yields one. The result of frame_start is handed to frame_end, which does nothing when it is
 * empty.
 */
#include "lorv_app/diagnostics/fps.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lorv_app/diagnostics/rate_meter.hpp"
#include "lorv_vt/utf8.hpp"

namespace lorv_app::diagnostics {

namespace {

namespace rm = lorv_app::diagnostics;

struct Shared {
    std::mutex mutex;
    std::optional<rm::Meter> meter;
};
Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

bool fps_enabled_by(const char* value) {
    // Unset, "" and "0" mean off; other valid UTF-8 means on, even "false".
    if (!value || !*value || std::strcmp(value, "0") == 0) return false;
    return lorv_vt::is_valid_utf8(value);
}

bool fps_enabled() {
    // Read once, so a later change of the variable has no effect.
    static const bool on = fps_enabled_by(std::getenv("LORV_FPS"));
    return on;
}

std::optional<Clock::time_point> frame_start() {
    if (!fps_enabled()) return std::nullopt;
    return Clock::now();
}

std::optional<std::string> frame_end(std::optional<Clock::time_point> start) {
    if (!start) return std::nullopt;
    const auto now = Clock::now();
    // A start later than now counts as zero, never as a negative duration.
    const auto duration = now > *start ? now - *start : Clock::duration::zero();
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    // The meter begins at the end of the first timed frame.
    if (!s.meter) s.meter.emplace(now);
    auto line = s.meter->record(now, duration, rm::kFrameRate);
    if (line) std::fprintf(stderr, "%s\n", line->c_str());
    return line;
}

}  // namespace lorv_app::diagnostics
