#pragma once
// Pseudo-terminals and the shells started on them. The child gets a session
// of its own with the slave as controlling terminal, default signal
// dispositions, an empty signal mask and no descriptor but 0, 1 and 2.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::platform::pty {

// A terminal size as the kernel keeps it.
struct TermSize {
    std::uint16_t rows = 1;
    std::uint16_t cols = 1;
    std::uint16_t px_width = 0;
    std::uint16_t px_height = 0;
};

struct PtyPair {
    UniqueFd master;  // close-on-exec
    UniqueFd slave;   // close-on-exec; the child gets it as 0, 1 and 2
};

base::Result<PtyPair> open_pair(const TermSize& size);

// What to run: `program` is executed (a path, or a bare name looked up on
// PATH of `env`), with `argv` as its argument vector (argv[0] included).
struct Command {
    std::string program;
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    std::optional<std::string> cwd;
};

// Starts `command` on `slave`; returns the child's process id, which is also
// its session and process-group id.
base::Result<int> spawn(const Command& command, int slave);

base::Result<void> set_size(int master, const TermSize& size);
base::Result<TermSize> get_size(int master);
// The terminal's foreground process group, none when it has none.
std::optional<int> foreground_group(int master);
// Whether the terminal's line discipline reads a hidden line: echo off with
// canonical input, as a program asking for a password sets it (an editor's
// raw mode turns both off). None when the terminal cannot be asked.
std::optional<bool> reads_hidden_line(int master);
// The device number of the terminal's slave side; none when unknown.
std::optional<std::uint64_t> slave_device(int master);

// Who reads a hidden line on the terminal, if anyone.
struct HiddenRead {
    // Echo is off for canonical input.
    bool echo_off = false;
    // The foreground group while echo is off (0 otherwise).
    std::int64_t foreground = 0;
    // Its leader waits in a read of this terminal.
    bool reading = false;
};
// Echo off alone is no question: a program that turned it off may be busy
// or asleep, and what is typed then goes to whoever reads next (the shell,
// as a command). A hidden line is read only while the foreground group's
// leader waits in a read of this terminal. A leader the caller may not look
// into (a set-user-id sudo or su, to a caller without the rights) counts
// while it sleeps: those ask for a password and sleep in nothing else with
// echo off. None when the terminal cannot be asked.
std::optional<HiddenRead> hidden_read(int master);

// Exit status of a reaped child: its exit code, 128 + signal number when a
// signal ended it.
int exit_code_of(int wait_status);

// This process's environment as a map.
std::map<std::string, std::string> environment();

}  // namespace lorv_core::platform::pty
