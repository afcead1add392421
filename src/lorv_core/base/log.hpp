#pragma once
// The logging facade every module writes through: a level, a target (the
// module path, "lorv_core::config") and a message. Nothing is written
// until a sink is installed (the log file, or a test's capture).

#include <fmt/format.h>

#include <functional>
#include <string_view>

namespace lorv_core::base::log {

enum class Level { Error = 1,
                   Warn,
                   Info,
                   Debug,
                   Trace };

using Sink = std::function<void(Level level, std::string_view target, std::string_view message)>;

// Replaces the process-wide sink and the most detailed level it receives.
// An empty sink turns logging off.
void install(Sink sink, Level max_level);
bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::Error)) write(Level::Error, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::Warn)) write(Level::Warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::Info)) write(Level::Info, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::Debug)) write(Level::Debug, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::Trace)) write(Level::Trace, target, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace lorv_core::base::log
