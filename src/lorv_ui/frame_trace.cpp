/*
 * Appends timing lines to a file named by an environment variable, opened on the first call of
 * `enabled` or `mark` and kept open; without it, `mark` returns before any clock is read.
 */
#include "lorv_ui/frame_trace.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace lorv::ui::frame_trace {

namespace {

std::FILE* file() {
    static std::FILE* const f = [] {
        const char* path = std::getenv("LORV_FRAME_TRACE");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    return f;
}

double micros(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

}  // namespace

bool enabled() { return file() != nullptr; }

void mark(std::string_view name) {
    std::FILE* f = file();
    if (!f) return;
    std::fprintf(f, "%.1f %.*s %.1f\n", micros(CLOCK_MONOTONIC), static_cast<int>(name.size()), name.data(),
                 micros(CLOCK_THREAD_CPUTIME_ID));
    // Flushed per mark, so lines already written outlast a crash of the process.
    std::fflush(f);
}

}  // namespace lorv::ui::frame_trace
