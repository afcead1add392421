#pragma once
// The frame-rate meter of terminal paints: with LORV_FPS set (to anything
// but "" or "0", read once per process) every paint is timed and about once
// a second a line with the paint rate and the mean and longest paint times
// goes to standard error. Nothing is drawn.

#include <chrono>
#include <optional>
#include <string>

namespace lorv_app::diagnostics {

using Clock = std::chrono::steady_clock;

bool fps_enabled();
// Whether a value of LORV_FPS turns the meter on.
bool fps_enabled_by(const char* value);

// The start of a paint: a clock reading when the meter is on, else nothing.
std::optional<Clock::time_point> frame_start();
// Counts the paint; returns the report line when one is due (also written
// to standard error).
std::optional<std::string> frame_end(std::optional<Clock::time_point> start);

}  // namespace lorv_app::diagnostics
