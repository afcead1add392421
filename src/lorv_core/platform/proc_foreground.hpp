#pragma once
// Facts about the process that owns a terminal, read from the kernel: the
// terminal's foreground process group, and a process's argument list and
// current directory (from /proc).

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lorv_core::platform::proc_foreground {

// The foreground process group of the terminal behind `tty_fd` (a PTY
// master works); none when there is none or the query fails.
std::optional<pid_t> foreground_pgid(int tty_fd);
// The process's arguments, each decoded as UTF-8 with replacement; none when
// they cannot be read or there are none.
std::optional<std::vector<std::string>> argv_of(pid_t pid);
// The process's current directory; none unless readable, non-empty UTF-8.
std::optional<std::string> cwd_of(pid_t pid);

}  // namespace lorv_core::platform::proc_foreground
