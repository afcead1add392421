/*
 * Builds git command lines, runs them under the calling thread's read limits, and cuts streamed
 * output into capped lines. git_output_with_env chains the first two steps: git_command lays out
 * the arguments, and run_git checks the folder, applies the innermost ReadScope and turns a
 * timeout or stop into an error. The streaming side is separate: LineSplitter carries an
 * unfinished line from one chunk to the next and passes finished ones through emit or straight to
 * the callback.
 */
#include "lorv_core/host/git_runner.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/process.hpp"

namespace lorv_core::host {

namespace {

thread_local const ReadLimits* innermost = nullptr;

}  // namespace

// The thread's pointer refers to this object's own member, and the scope it replaces is saved
// first. Scopes must therefore end in reverse order, on the thread that opened them.
ReadScope::ReadScope(ReadLimits limits) : limits_(std::move(limits)), outer_(innermost) { innermost = &limits_; }

ReadScope::~ReadScope() { innermost = outer_; }

const ReadLimits* ReadScope::current() { return innermost; }

platform::process::Command git_command(const std::string& dir, const std::vector<std::string>& args,
                                       const EnvList& env) {
    platform::process::Command cmd;
    cmd.program = "git";
    cmd.args.reserve(args.size() + 2);
    cmd.args.push_back("-C");
    cmd.args.push_back(dir);
    cmd.args.insert(cmd.args.end(), args.begin(), args.end());
    cmd.env = {{"GIT_OPTIONAL_LOCKS", "0"}, {"GIT_DIR", std::nullopt}, {"GIT_WORK_TREE", std::nullopt}};
    cmd.env.insert(cmd.env.end(), env.begin(), env.end());
    cmd.max_output = std::numeric_limits<std::size_t>::max();
    return cmd;
}

base::Result<platform::process::Output> run_git(platform::process::Command cmd) {
    // Relies on git_command's layout, "-C" then the folder; at() throws if a command has fewer
    // than two arguments.
    const std::string& dir = cmd.args.at(1);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return base::fail(base::ErrorKind::NotFound, fmt::format("git cwd does not exist: {}", dir));
    const ReadLimits* limits = ReadScope::current();
    if (limits) {
        cmd.timeout = limits->limit;
        cmd.stop = limits->stop;
    }
    auto out = LORV_TRY(platform::process::run(cmd));
    if (out.timed_out) {
        const auto secs = std::chrono::duration_cast<std::chrono::duration<double>>(limits->limit).count();
        return base::fail(base::ErrorKind::TimedOut, fmt::format("git did not answer in {:g} s and was ended", secs));
    }
    if (out.stopped) return base::fail(base::ErrorKind::Interrupted, "git was ended before it answered");
    return out;
}

base::Result<Output> git_output_with_env(const std::string& dir, const std::vector<std::string>& args,
                                         const EnvList& env) {
    auto out = LORV_TRY(run_git(git_command(dir, args, env)));
    Output result;
    // A non-zero exit is still a successful result here, so callers must check the status
    // themselves.
    if (out.code) result.status = *out.code;
    result.stdout_bytes = std::move(out.out);
    result.stderr_bytes = std::move(out.err);
    return result;
}

void emit(std::string_view pending, std::uint64_t dropped, const LineCallback& on_line) {
    if (dropped == 0) {
        if (!pending.empty() && pending.back() == '\r') pending.remove_suffix(1);
        on_line(base::text::lossy(pending));
        return;
    }
    on_line(base::text::lossy(pending) +
            fmt::format(" \u2026[{} more bytes on this line dropped: past lorv's {}-byte line cap]", dropped, kLineCap));
}

void LineSplitter::push(std::string_view chunk, const LineCallback& on_line) {
    for (;;) {
        auto nl = chunk.find('\n');
        if (nl == std::string_view::npos) break;
        std::string_view seg = chunk.substr(0, nl);
        if (seg.size() <= kLineCap && pending_.empty() && dropped_ == 0) {
            if (!seg.empty() && seg.back() == '\r') seg.remove_suffix(1);
            on_line(base::text::lossy(seg));
        } else {
            // The kept part never exceeds kLineCap, and bytes are dropped only once it is full, so
            // this subtraction cannot wrap. A line of kLineCap + 5 bytes keeps kLineCap and counts
            // 5.
            std::size_t room = kLineCap - pending_.size();
            std::size_t take = std::min(seg.size(), room);
            pending_.append(seg.substr(0, take));
            dropped_ += seg.size() - take;
            std::string p = std::move(pending_);
            std::uint64_t d = dropped_;
            pending_.clear();
            dropped_ = 0;
            emit(p, d, on_line);
        }
        chunk.remove_prefix(nl + 1);
    }
    // The tail has no newline yet, so a final '\r' stays in it: "abc\r" followed by "\n" in the
    // next chunk still comes out as "abc".
    std::size_t take = std::min(chunk.size(), kLineCap - pending_.size());
    pending_.append(chunk.substr(0, take));
    dropped_ += chunk.size() - take;
}

void LineSplitter::finish(const LineCallback& on_line) {
    if (pending_.empty() && dropped_ == 0) return;
    emit(pending_, dropped_, on_line);
    pending_.clear();
    dropped_ = 0;
}

}  // namespace lorv_core::host
