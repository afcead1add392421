#pragma once
// Call-rate profiling of interface work, switched on by LORV_PROFILE (set,
// valid UTF-8, neither empty nor "0"); read once per process. When off,
// measuring places pay one read of this flag. When on, each label has one
// rate meter for the life of the process, and prints at most one summary
// line per second of its activity on standard error.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lorv_app::diagnostics {

bool perf_enabled();

// Counts one piece of `label`'s work that took `duration`; the label is a
// static text (the table keeps it).
void record(std::string_view label, std::chrono::steady_clock::duration duration);

// What `record` does at the instant `now`, the summary line returned
// instead of printed.
std::optional<std::string> record_at(std::string_view label, std::chrono::steady_clock::time_point now,
                                     std::chrono::steady_clock::duration duration);

}  // namespace lorv_app::diagnostics
