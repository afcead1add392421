/*
 * Swaps a staged build with the installed one and swaps them back if the new one fails to start.
 * install drives the sequence, and what the staged path holds depends on how far it got: the new
 * build before the exchange, the previous one after it. Deleting the stage is therefore right only
 * at the points where its current content is no longer needed. Progress goes to log_line and the
 * final state to report_outcome, and neither lets a failed write change the result of the install.
 */
#include "lorv_updater/install.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "lorv_core/base/text.hpp"
#include "lorv_core/install/outcome.hpp"
#include "lorv_updater/verify.hpp"

namespace lorv_updater {

namespace {

namespace fs = std::filesystem;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::base::Result;

std::string shown(const fs::path& p) { return lorv_core::base::text::lossy(p.string()); }

// A pidfd becomes readable when its process ends, so poll can wait for it with a time limit, even
// when the process is not a child and waitpid cannot be used.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Both paths keep existing throughout: each ends up holding what the other
// held, so some build is always at the installed path.
Result<void> exchange(const fs::path& a, const fs::path& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) return fail(Error::last_os());
    return {};
}

// Expects the status of a child that has ended, so one that did not exit was killed by a signal.
// Exit code 3 gives "exit status: 3", a kill by signal 9 gives "signal: 9 (SIGKILL)".
std::string describe_end(int status) {
    if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
    int sig = WTERMSIG(status);
    const char* name = sigabbrev_np(sig);
    return fmt::format("signal: {} (SIG{})", sig, name ? name : "?");
}

std::string message_of(const Error& e) { return e.to_string(); }

// The stage comes from the command line: only a folder the interface marked
// as its staging folder is ever removed.
void remove_stage(const fs::path& stage) {
    std::error_code ec;
    if (fs::exists(stage / kStageMark, ec)) remove_path(stage);
}

}  // namespace

bool wait_for_exit(std::uint32_t pid, std::chrono::milliseconds limit) {
    // Zero means there is nobody to wait for; pidfd_open would reject it as invalid, which would
    // count as not ended.
    if (pid == 0) return true;
    int fd = pidfd_open(static_cast<pid_t>(pid));
    // ESRCH says no such process exists, so it is already gone. Any other failure proves nothing
    // and counts as still running.
    if (fd < 0) return errno == ESRCH;
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    for (;;) {
        // Worked out anew each round, so a signal that interrupts poll does not restart the whole
        // limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) break;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r > 0) {
            ended = true;
            break;
        }
        if (r == 0) break;
        if (errno != EINTR) break;
    }
    ::close(fd);
    return ended;
}

Result<void> launch_app(const fs::path& root, std::chrono::milliseconds grace) {
    fs::path exe = root / kAppExe;
    pid_t child = ::fork();
    if (child < 0) return fail(Error::last_os().context(fmt::format("launching {}", shown(exe))));
    // The child gets its own session, detached from the updater's terminal. If exec fails it
    // leaves through _exit, which skips the exit handlers and stdio buffers it inherited from the
    // parent.
    if (child == 0) {
        ::setsid();
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A child that could not exec ends with 127 at once.
    int fd = pidfd_open(child);
    auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    for (;;) {
        // Asked before the deadline is tested, so a child that ends during the last poll is still
        // judged by its status and not taken for running.
        pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child) break;
        if (r < 0) {
            if (fd >= 0) ::close(fd);
            return fail(Error::last_os().context("checking the relaunched app"));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (fd >= 0) ::close(fd);
            return {};
        }
        pollfd p{fd, POLLIN, 0};
        // Without a pidfd, or when poll fails, this falls back to asking waitpid every 10 ms.
        if (fd < 0 || ::poll(&p, 1, static_cast<int>(left.count())) < 0) ::usleep(10000);
    }
    if (fd >= 0) ::close(fd);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    // The app could exit with 127 itself, so access decides: only when the file cannot be executed
    // does its errno, such as ENOENT, become the launch error.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && ::access(exe.c_str(), X_OK) != 0)
        return fail(Error::os(errno).context(fmt::format("launching {}", shown(exe))));
    return fail(ErrorKind::Other, "the relaunched app exited immediately with " + describe_end(status));
}

Result<void> remove_path(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present and is
    // removed itself.
    if (!fs::exists(fs::symlink_status(path, ec))) return {};
    fs::remove_all(path, ec);
    if (ec) return fail(Error::os(ec.value()).context(fmt::format("removing {}", shown(path))));
    return {};
}

void log_line(const fs::path& log_path, std::string_view message) {
    std::error_code ec;
    if (log_path.has_parent_path()) fs::create_directories(log_path.parent_path(), ec);
    // For a missing log file_size returns the largest uintmax_t, which passes the size test; only
    // ec then prevents the rotation, so it has to be read after the call. The rename replaces an
    // earlier ".1".
    if (fs::file_size(log_path, ec) >= kLogRotateBytes && !ec) {
        fs::path old = log_path;
        old += ".1";
        fs::rename(log_path, old, ec);
    }
    int fd = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    // Message and newline go out in one write, which O_APPEND places at the current end of the
    // log.
    std::string line = std::string(message) + "\n";
    [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

void report_outcome(const std::optional<fs::path>& result_file, const fs::path& log_path, std::string_view version,
                    const Result<void>& result) {
    if (!result_file) return;
    lorv_core::install::outcome::UpdateOutcome o{std::string(version), result.has_value(), std::nullopt};
    if (!result) o.detail = message_of(result.error());
    if (auto w = lorv_core::install::outcome::write_outcome(*result_file, o); !w)
        log_line(log_path, fmt::format("could not record the update outcome at {}: {}", shown(*result_file),
                                       w.error().to_string()));
}

Result<void> install(const InstallPlan& plan) {
    const Staged& s = plan.staged;
    // Set before any launch, as launch_app's execl hands this process's environment on to the app.
    if (plan.config_dir) ::setenv("LORV_CONFIG_DIR", plan.config_dir->c_str(), 1);
    // Records the failure in the log and the outcome file, then returns it as a single message of
    // kind Other.
    auto failure = [&](Result<void> r, bool log_first) -> Result<void> {
        std::string message = message_of(r.error());
        if (log_first) log_line(plan.log_path, message);
        report_outcome(plan.result_file, plan.log_path, s.version, r);
        if (!log_first) log_line(plan.log_path, message);
        return fail(ErrorKind::Other, message);
    };

    // The app is not relaunched on this path, as it was never seen to end.
    if (!wait_for_exit(plan.parent_pid, kParentWait)) {
        Result<void> r = fail(ErrorKind::TimedOut, fmt::format("the running app (pid {}) did not quit within {} seconds",
                                                               plan.parent_pid, kParentWait.count()));
        remove_stage(s.stage_dir);
        return failure(std::move(r), false);
    }
    log_line(plan.log_path, "re-verifying staged lorv update");
    // Holds a placeholder error until verify_archive passes. It is dereferenced only after checked
    // succeeds, which implies that staged_root found a folder.
    Result<fs::path> staged = fail(ErrorKind::Other, "");
    Result<void> checked = verify_archive(s);
    if (checked) {
        staged = staged_root(s.stage_dir);
        checked = staged ? verify_update(s.current_root, *staged, s.version) : fail(staged.error());
    }
    if (!checked) {
        log_line(plan.log_path, message_of(checked.error()));
        remove_stage(s.stage_dir);
        report_outcome(plan.result_file, plan.log_path, s.version, checked);
        // Nothing has been exchanged yet, so this restarts the old build. Its own result is
        // dropped in favour of the check's error.
        launch_app(s.current_root);
        return fail(ErrorKind::Other, message_of(checked.error()));
    }
    log_line(plan.log_path, fmt::format("replacing {}", shown(s.current_root)));
    if (auto swapped = exchange(*staged, s.current_root); !swapped) {
        Result<void> r = fail(std::move(swapped.error()).context("putting the staged build in place"));
        remove_stage(s.stage_dir);
        Result<void> out = failure(std::move(r), false);
        // Nothing moved: the installed build is the one that ran before.
        launch_app(s.current_root);
        return out;
    }
    // `staged` now holds the previous build. The new interface reads the
    // outcome as it starts, so the record of success is written before it
    // is started, and replaced should it not stay up.
    report_outcome(plan.result_file, plan.log_path, s.version, {});
    auto launched = launch_app(s.current_root);
    if (launched) {
        // This drops the previous build, so it must wait until the launch has succeeded;
        // afterwards there is nothing to roll back to.
        remove_stage(s.stage_dir);
        log_line(plan.log_path, fmt::format("installed lorv {}", s.version));
        return {};
    }
    // The same exchange undoes itself: the previous build returns to the installed path and the
    // failed one to the stage.
    if (auto back = exchange(*staged, s.current_root); !back) {
        Result<void> r = fail(ErrorKind::Other, fmt::format("{}; restoring the previous build: {}",
                                                            message_of(launched.error()), message_of(back.error())));
        // The stage is kept here because it still holds the previous build.
        return failure(std::move(r), false);
    }
    remove_stage(s.stage_dir);
    // Overwrites the success record written earlier, and does so before the old build starts and
    // reads it.
    report_outcome(plan.result_file, plan.log_path, s.version, launched);
    launch_app(s.current_root);
    log_line(plan.log_path, message_of(launched.error()));
    log_line(plan.log_path, fmt::format("rolled back to the build installed before {}", s.version));
    return fail(ErrorKind::Other, message_of(launched.error()));
}

}  // namespace lorv_updater
