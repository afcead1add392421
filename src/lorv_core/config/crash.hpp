#pragma once
// The crash report: an unrecoverable failure (an uncaught exception reaching
// std::terminate, or a fatal signal) appends a report to crash.log in the
// configuration directory, then hands over to the handler installed before.

#include <cstdint>
#include <string>
#include <string_view>

namespace lorv_core::config::crash {

// Above this size the next report starts the file over.
inline constexpr std::uintmax_t kMaxCrashBytes = 256u << 10;

// Installs the handlers for `role` ("gui", "daemon"): std::set_terminate,
// and SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate stack,
// which write the report, restore the default action and re-raise.
void install(std::string_view role);

// "YYYY-MM-DD HH:MM:SS UTC" of seconds since the Unix epoch (0 before it).
std::string utc_date_time(std::int64_t unix_seconds);

// `name` in double quotes, with quotes, backslashes and control characters
// escaped the way a debug string shows them.
std::string debug_quoted(std::string_view name);

}  // namespace lorv_core::config::crash
