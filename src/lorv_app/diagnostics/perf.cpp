#include "lorv_app/diagnostics/perf.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "lorv_app/diagnostics/rate_meter.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::diagnostics {

namespace {

namespace rate_meter = lorv_app::diagnostics;

bool read_switch() {
    const char* v = std::getenv("LORV_PROFILE");
    if (!v) return false;
    std::string_view s(v);
    return lorv_core::base::text::is_valid_utf8(s) && !s.empty() && s != "0";
}

// Meters are never removed: labels are a fixed set of places in the code.
struct Meters {
    std::mutex mutex;
    std::map<std::string_view, rate_meter::Meter> by_label;
};

Meters& meters() {
    static Meters m;
    return m;
}

// With the table locked.
std::optional<std::string> update(Meters& m, std::string_view label, std::chrono::steady_clock::time_point now,
                                  std::chrono::steady_clock::duration duration) {
    auto it = m.by_label.try_emplace(label, now).first;
    return it->second.record(now, duration, rate_meter::kCallRate, label);
}

}  // namespace

bool perf_enabled() {
    static const bool on = read_switch();
    return on;
}

std::optional<std::string> record_at(std::string_view label, std::chrono::steady_clock::time_point now,
                                     std::chrono::steady_clock::duration duration) {
    Meters& m = meters();
    std::lock_guard lock(m.mutex);
    return update(m, label, now, duration);
}

void record(std::string_view label, std::chrono::steady_clock::duration duration) {
    // One lock for the update and the line, so that lines of two threads
    // never interleave.
    Meters& m = meters();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m.mutex);
    if (auto line = update(m, label, now, duration)) std::fprintf(stderr, "%s\n", line->c_str());
}

}  // namespace lorv_app::diagnostics
