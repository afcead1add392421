#include "lorv_core/config/logfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_core::config::logfile {

namespace {

std::string_view level_name(base::log::Level level) {
    switch (level) {
        case base::log::Level::Error: return "ERROR";
        case base::log::Level::Warn: return "WARN";
        case base::log::Level::Info: return "INFO";
        case base::log::Level::Debug: return "DEBUG";
        case base::log::Level::Trace: return "TRACE";
    }
    return "TRACE";
}

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !base::text::is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

}  // namespace

std::optional<base::log::Level> parse_level(std::string_view raw) {
    std::string t(base::text::trim(raw));
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (t == "error") return base::log::Level::Error;
    if (t == "warn" || t == "warning") return base::log::Level::Warn;
    if (t == "info") return base::log::Level::Info;
    if (t == "debug") return base::log::Level::Debug;
    if (t == "trace") return base::log::Level::Trace;
    return std::nullopt;
}

std::optional<base::log::Level> level_from_env() {
    auto t = env_text("LORV_LOG");
    if (!t) t = env_text("SPDLOG_LEVEL");
    return parse_level(t.value_or(""));
}

std::string format_line(std::int64_t unix_seconds, std::uint32_t nanos, base::log::Level level, std::string_view role,
                        std::string_view target, std::string_view message) {
    auto day = static_cast<std::uint64_t>(unix_seconds < 0 ? 0 : unix_seconds) % 86400;
    return fmt::format("{:02}:{:02}:{:02}.{:03} {:5} {} [{}] {}\n", day / 3600, day / 60 % 60, day % 60,
                       nanos / 1000000, level_name(level), role, target, message);
}

int open_bounded(const std::filesystem::path& path, std::uintmax_t limit) {
    struct stat st {};
    bool too_big = ::stat(path.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > limit;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (too_big ? O_TRUNC : O_APPEND);
    return ::open(path.c_str(), flags, 0666);
}

bool write_all(int fd, const char* bytes, std::size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, bytes, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        bytes += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

void FileLogger::log(base::log::Level level, std::string_view target, std::string_view message) {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    std::int64_t secs = 0;
    std::uint32_t nanos = 0;
    if (since.count() > 0) {
        secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
        nanos = static_cast<std::uint32_t>((since - std::chrono::seconds(secs)) / std::chrono::nanoseconds(1));
    }
    auto line = format_line(secs, nanos, level, role_, target, message);
    // A lock_guard over a plain mutex: nothing here can leave it unusable.
    std::lock_guard lock(mutex_);
    int fd = open_bounded(path_, kMaxLogBytes);
    if (fd < 0) return;
    write_all(fd, line.data(), line.size());
    ::close(fd);
}

void install(std::string_view role) {
    auto level = level_from_env();
    if (!level) return;
    auto dir = config::config_dir();
    if (!dir) return;
    static std::once_flag once;
    std::call_once(once, [&] {
        auto logger = std::make_shared<FileLogger>(*dir / "lorv.log", std::string(role));
        base::log::install([logger](base::log::Level l, std::string_view target,
                                    std::string_view message) { logger->log(l, target, message); },
                           *level);
    });
}

}  // namespace lorv_core::config::logfile
