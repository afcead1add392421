#pragma once
// Running the `git` executable on this computer, and cutting a stream of
// git output into lines; the hosts run git through these and the git layer
// reads its output with them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/host/host.hpp"
#include "lorv_core/platform/process.hpp"

namespace lorv_core::host {

// Variables to set (value) or remove (nullopt) for the child, in order.
using EnvList = std::vector<std::pair<std::string, std::optional<std::string>>>;

// What bounds each git command the calling thread runs while a `ReadScope`
// lives: it is ended with its whole process group once `limit` has passed
// since it started, or once `stop` turns true (whoever asked has gone), and
// then fails as timed out or interrupted. Reads are bounded so; what the
// user asks for (a push, a commit with its hooks) runs without a scope.
struct ReadLimits {
    std::chrono::milliseconds limit;
    std::shared_ptr<const std::atomic<bool>> stop;
};

class ReadScope {
public:
    explicit ReadScope(ReadLimits limits);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

    // The innermost scope of this thread; none outside every scope.
    static const ReadLimits* current();

private:
    ReadLimits limits_;
    const ReadLimits* outer_;
};

// A git command line of this computer: `git -C dir args...` with optional
// locks off and GIT_DIR / GIT_WORK_TREE removed (then `env` applied),
// standard input from the null device.
platform::process::Command git_command(const std::string& dir, const std::vector<std::string>& args,
                                       const EnvList& env);
// Runs it under the thread's read scope, if any: a read that ran out of
// time or was stopped is an error, not an output.
base::Result<platform::process::Output> run_git(platform::process::Command cmd);

// Runs `git_command` through `run_git`, both outputs captured whole.
base::Result<Output> git_output_with_env(const std::string& dir, const std::vector<std::string>& args,
                                         const EnvList& env);

// Longest line handed on from a stream; the rest of a longer line is
// counted and noted.
inline constexpr std::size_t kLineCap = 1'048'576;

// Cuts a stream of git output into lines of at most kLineCap bytes.
class LineSplitter {
public:
    void push(std::string_view chunk, const LineCallback& on_line);
    // Hands on the unterminated last line, if any; call once after the
    // last chunk.
    void finish(const LineCallback& on_line);

    const std::string& pending() const { return pending_; }
    std::uint64_t dropped() const { return dropped_; }

private:
    std::string pending_;
    std::uint64_t dropped_ = 0;
};

// Turns kept bytes and a dropped count into one line for `on_line`.
void emit(std::string_view pending, std::uint64_t dropped, const LineCallback& on_line);

}  // namespace lorv_core::host
