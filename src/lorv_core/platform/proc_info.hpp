#pragma once
// Facts about processes of this machine. On Linux they come from /proc; a
// backend for another system supplies the same calls.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lorv_core::platform::proc_info {

struct ProcStat {
    int pid = 0;
    int ppid = 0;
    int pgrp = 0;
    std::uint32_t uid = 0;
    std::string comm;  // the short command name the kernel keeps
};

// Every process id currently listed.
std::vector<int> all_pids();
// Parent, group, owner and short name of one process; none when it is gone
// or unreadable.
std::optional<ProcStat> stat(int pid);
// The executable's path, without a " (deleted)" suffix; none when unreadable.
std::optional<std::string> exe_path(int pid);
// The server program of this build: LORV_SERVER_EXE when set, else the
// lorv-server beside this process's executable, else "lorv-server" from
// the PATH.
std::string server_program();
// The process's working directory; none unless readable, non-empty UTF-8.
std::optional<std::string> cwd(int pid);
// Whether the process is blocked in a read of the terminal `tty` (its
// device number): of a descriptor open on it, or of /dev/tty while `tty`
// is its controlling terminal. None when the process cannot be looked into
// (another user's, or a set-user-id program such as sudo, to a caller
// without the rights to trace it) or is gone.
std::optional<bool> reads_terminal(int pid, std::uint64_t tty);
// Whether the process sleeps, waiting for something (readable for every
// process); none when it is gone.
std::optional<bool> sleeping(int pid);
// Its non-empty arguments, each decoded as UTF-8 with replacement; none when
// they cannot be read or there are none.
std::optional<std::vector<std::string>> cmdline(int pid);

}  // namespace lorv_core::platform::proc_info
