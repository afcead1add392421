#pragma once
// Running helper programs (git, ps, lsof, ssh, ...) to completion: output
// drained concurrently, optional standard input, a time limit that kills the
// child's whole process group.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::platform::process {

struct Command {
    // Looked up on PATH when it holds no '/'.
    std::string program;
    std::vector<std::string> args{};
    std::optional<std::string> cwd{};
    // Variables to set (value) or remove (nullopt) on top of this process's
    // environment, or of an empty one when `clear_env` is set.
    std::vector<std::pair<std::string, std::optional<std::string>>> env{};
    bool clear_env = false;
    // Written to the child's standard input, which is then closed; without it
    // the child reads /dev/null.
    std::optional<std::string> stdin_data{};
    std::optional<std::chrono::milliseconds> timeout{};
    // Ends the child (its whole process group) early once it turns true,
    // seen within a tenth of a second; set from any thread.
    std::shared_ptr<const std::atomic<bool>> stop{};
    // Takes standard output as it arrives, in pieces cut anywhere, instead
    // of keeping it.
    std::function<void(std::string_view)> on_stdout{};
    // Bytes kept of each output stream; the rest is read and dropped.
    std::size_t max_output = 64u << 20;
};

struct Output {
    // Exit status when the child exited, else nullopt.
    std::optional<int> code;
    // Signal that ended the child, or 0.
    int signal = 0;
    bool timed_out = false;
    // Ended because `stop` turned true.
    bool stopped = false;
    bool stdout_truncated = false;
    bool stderr_truncated = false;
    std::string out;
    std::string err;

    bool success() const { return code == 0; }
};

// Fails only when the program cannot be started or waited for; a child that
// exits non-zero, dies from a signal or times out is reported in Output.
base::Result<Output> run(const Command& command);

// Kills the process group of every child a `run` of this process still
// waits for, from any thread; each such run then returns as a stopped one.
// Runs by itself when the process exits normally, so that nothing it was
// waiting for outlives it.
void end_all_running();

// Starts a program that outlives the call and is never waited for: a bare
// name is looked up on PATH first; it runs in a session of its own with
// this process's environment and working directory and its standard
// streams on /dev/null. The descriptors in `kept` stay open in it. Fails
// when it cannot be found or executed.
base::Result<void> start_detached(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<int>& kept = {});

// A program started to talk to this process over pipes: it writes its
// standard output to `out`, reads `in`, and its standard error goes to `err`
// (read it, or it may block). The caller ends and reaps it (end_session).
struct Piped {
    int pid = -1;
    UniqueFd in;
    UniqueFd out;
    UniqueFd err;
};

// Starts `command` (its `program`, `args`, `cwd` and `env`; not its input,
// time limit or output cap) in a session of its own, so it has no
// controlling terminal and never prompts on ours, with the default signal
// mask and dispositions and no descriptor of ours but the three pipes.
base::Result<Piped> start_piped(const Command& command);

// Reaps `pid` when it ends within `limit`; true once it is reaped (or was
// not ours to wait for).
bool reap_within(int pid, std::chrono::milliseconds limit);

// The exit status of `pid` once it has exited within `limit`, leaving it
// for end_session or reap_within to reap; none when it is still running,
// was killed by a signal or is not ours.
std::optional<int> exit_status_within(int pid, std::chrono::milliseconds limit);

// Ends a program started by start_piped and reaps it: SIGTERM to its
// session's process group, SIGKILL when it is still there after `grace`.
void end_session(int pid, std::chrono::milliseconds grace);

// The conventional short form: "{program}: exit status N" / "killed by signal N" / "timed out".
std::string describe_status(const Output& out);

// Servers write to sockets whose peers may vanish; they want EPIPE, not death.
void ignore_sigpipe();

}  // namespace lorv_core::platform::process
