#pragma once
// The log file: when LORV_LOG (else SPDLOG_LEVEL) names a level, every
// record of the logging facade becomes one line of lorv.log in the
// configuration directory.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_core/base/log.hpp"

namespace lorv_core::config::logfile {

// Above this size the next line starts the file over.
inline constexpr std::uintmax_t kMaxLogBytes = 4u << 20;

// Appends one line per record to `path`, opening and closing the file each
// time so a line is on disk when log() returns.
class FileLogger {
public:
    FileLogger(std::filesystem::path path, std::string role) : path_(std::move(path)), role_(std::move(role)) {}

    void log(base::log::Level level, std::string_view target, std::string_view message);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string role_;
    std::mutex mutex_;
};

// Installs the process's file logger for `role` ("gui", "daemon") when the
// environment asks for a level and there is a configuration directory.
// Only the first successful call has an effect.
void install(std::string_view role);

// The level a level text names: error, warn/warning, info, debug, trace,
// trimmed and in any letter case; anything else (off, a filter) is none.
std::optional<base::log::Level> parse_level(std::string_view text);
// parse_level of LORV_LOG when it is set and valid UTF-8 (even empty),
// else of SPDLOG_LEVEL.
std::optional<base::log::Level> level_from_env();

// "{HH:MM:SS.mmm} {LEVEL:5} {role} [{target}] {message}\n" at the given
// time since the Unix epoch.
std::string format_line(std::int64_t unix_seconds, std::uint32_t nanos, base::log::Level level, std::string_view role,
                        std::string_view target, std::string_view message);

// Opens `path` for one record: truncated when it is larger than `limit`
// bytes, else appended to; created 0666 less the umask. -1 on failure.
int open_bounded(const std::filesystem::path& path, std::uintmax_t limit);
// Writes all of `bytes`, retrying interrupted writes; false on other errors.
// Safe to call from a signal handler.
bool write_all(int fd, const char* bytes, std::size_t len);

}  // namespace lorv_core::config::logfile
