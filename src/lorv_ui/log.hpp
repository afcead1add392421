#pragma once
// Where the framework reports what it skips. Interface code never aborts: a
// broken invariant (an element id given twice, an update of an entity that
// is already being updated) is reported here and the offending part skipped.
// The application routes the sink into its log; without one the reports go
// nowhere.

#include <fmt/format.h>

#include <functional>
#include <string_view>

namespace lorv::ui {

enum class LogLevel { Error = 1,
                      Warn,
                      Info,
                      Debug };

using LogSink = std::function<void(LogLevel, std::string_view message)>;

void set_log_sink(LogSink sink);
void log_message(LogLevel level, std::string_view message);

template <class... A>
void log_warn(fmt::format_string<A...> f, A&&... a) {
    log_message(LogLevel::Warn, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void log_error(fmt::format_string<A...> f, A&&... a) {
    log_message(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace lorv::ui
