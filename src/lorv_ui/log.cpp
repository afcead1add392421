/*
 * Keeps one process-wide sink behind a mutex that setting and logging share.
 */
#include "lorv_ui/log.hpp"

#include <mutex>

namespace lorv::ui {

namespace {
std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}
LogSink& sink() {
    static LogSink s;
    return s;
}
}  // namespace

void set_log_sink(LogSink s) {
    std::lock_guard lock(sink_mutex());
    sink() = std::move(s);
}

void log_message(LogLevel level, std::string_view message) {
    // Held while the sink runs, so a sink must not log or replace itself.
    std::lock_guard lock(sink_mutex());
    if (sink()) sink()(level, message);
}

}  // namespace lorv::ui
