#pragma once
// Counting timed events (calls, painted frames) over windows of at least one
// second, with one summary line per window.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lorv_app::diagnostics {

// The words of a meter's summary line.
struct MeterLabels {
    std::string_view tag;             // "perf", "fps"
    std::string_view rate_unit;       // "calls/s", "fps"
    std::string_view count_noun;      // "calls", "frames"
    std::string_view duration_label;  // "build", "paint"
};

inline constexpr MeterLabels kCallRate{"perf", "calls/s", "calls", "build"};
inline constexpr MeterLabels kFrameRate{"fps", "fps", "frames", "paint"};

// No lock of its own: each user keeps its meters behind its own mutex.
class Meter {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // A meter made at its first event.
    explicit Meter(Instant first_event) : window_start_(first_event) {}

    // Counts the event; when the window has lasted a whole second, returns
    // "[{tag}] {name}: {rate} {unit} over {window}s ({count} {noun}) |
    // {label} avg {avg}ms max {max}ms" and starts a new window.
    std::optional<std::string> record(Instant now, Duration duration, const MeterLabels& labels,
                                      std::optional<std::string_view> name = std::nullopt);

private:
    Instant window_start_;
    Duration total_{};
    Duration longest_{};
    std::uint32_t count_ = 0;
};

}  // namespace lorv_app::diagnostics
