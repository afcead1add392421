/*
 * Adds up events for one window and, at the first event at least a second after the window's
 * start, formats their rate and durations and begins again from zero.
 */
#include "lorv_app/diagnostics/rate_meter.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace lorv_app::diagnostics {

std::optional<std::string> Meter::record(Instant now, Duration duration, const MeterLabels& labels,
                                         std::optional<std::string_view> name) {
    ++count_;
    total_ += duration;
    longest_ = std::max(longest_, duration);
    // The caller may read its clock before waiting for its lock, so an event can predate the
    // window. Passing here also means a window of at least a second and a count of at least one,
    // so neither division below meets zero: 120 events in 1.25s give 96.0.
    if (now < window_start_ || now - window_start_ < std::chrono::seconds(1)) return std::nullopt;
    using Secs = std::chrono::duration<double>;
    double window = std::chrono::duration_cast<Secs>(now - window_start_).count();
    double rate = count_ / window;
    double average = std::chrono::duration_cast<Secs>(total_).count() * 1000.0 / count_;
    double maximum = std::chrono::duration_cast<Secs>(longest_).count() * 1000.0;
    std::string named = name ? fmt::format(" {}:", *name) : std::string();
    std::string line = fmt::format("[{}]{} {:.1f} {} over {:.2f}s ({} {}) | {} avg {:.2f}ms max {:.2f}ms", labels.tag,
                                   named, rate, labels.rate_unit, window, count_, labels.count_noun,
                                   labels.duration_label, average, maximum);
    window_start_ = now;
    total_ = Duration{};
    longest_ = Duration{};
    count_ = 0;
    return line;
}

}  // namespace lorv_app::diagnostics
