/*
 * Takes over the process-wide log sink for the lifetime of one object and collects the lines under
 * a mutex, so logging threads and the reading test may overlap.
 */
#pragma once
// Captures what the logging facade writes while the object lives, as
// "{target} | {message}" lines.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/log.hpp"

namespace lorv_testing {

class LogCapture {
public:
    LogCapture() {
        lorv_core::base::log::install(
            [this](lorv_core::base::log::Level, std::string_view target, std::string_view msg) {
                std::lock_guard g(mutex_);
                lines_.push_back(std::string(target) + " | " + std::string(msg));
            },
            lorv_core::base::log::Level::Trace);
    }
    // Runs before the members are destroyed, so the sink that holds `this` is replaced while they
    // still exist.
    ~LogCapture() { lorv_core::base::log::install(nullptr, lorv_core::base::log::Level::Error); }
    // A copy's destructor would remove the sink of the original.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard g(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace lorv_testing
