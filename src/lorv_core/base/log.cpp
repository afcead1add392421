/*
 * Keeps one process-wide sink with its level threshold and passes on the messages that meet it;
 * with a threshold of 0, below every level, nothing is written.
 */
#include "lorv_core/base/log.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace lorv_core::base::log {

namespace {

std::atomic<int> g_max_level{0};
std::mutex g_mutex;
std::shared_ptr<const Sink> g_sink;

}  // namespace

void install(Sink sink, Level max_level) {
    std::lock_guard lock(g_mutex);
    if (sink) {
        g_sink = std::make_shared<const Sink>(std::move(sink));
        g_max_level.store(static_cast<int>(max_level), std::memory_order_release);
    } else {
        g_sink.reset();
        g_max_level.store(0, std::memory_order_release);
    }
}

bool enabled(Level level) { return static_cast<int>(level) <= g_max_level.load(std::memory_order_acquire); }

void write(Level level, std::string_view target, std::string_view message) {
    // The sink runs through this local shared_ptr after the mutex is released, so it may itself
    // call install, and a replaced sink lives until its call ends.
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink && enabled(level)) (*sink)(level, target, message);
}

}  // namespace lorv_core::base::log
