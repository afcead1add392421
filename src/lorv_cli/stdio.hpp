#pragma once
// Every byte of the client's standard output leaves through here, whole and
// flushed, under the process's one output lock.

#include <string_view>

namespace lorv_cli::stdio {

// Writes and flushes the bytes. A reader that has gone ends the process
// with status 0 and no message; any other failure ends it with status 1.
void out(std::string_view bytes);
// Writes and flushes the bytes as `out` does; the errno of a failed write
// (0 when none) for a caller that must act before the client ends.
int try_out(std::string_view bytes);
// The text and one line feed, in one write.
void line(std::string_view text);
// One line on standard error.
void err_line(std::string_view text);

}  // namespace lorv_cli::stdio
