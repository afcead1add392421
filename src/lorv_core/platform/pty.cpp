#include "lorv_core/platform/pty.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lorv_core/platform/limits.hpp"
#include "lorv_core/platform/proc_info.hpp"

extern char** environ;

namespace lorv_core::platform::pty {

using base::Error;
using base::Result;

namespace {

winsize to_winsize(const TermSize& s) {
    winsize w{};
    w.ws_row = s.rows;
    w.ws_col = s.cols;
    w.ws_xpixel = s.px_width;
    w.ws_ypixel = s.px_height;
    return w;
}

}  // namespace

Result<PtyPair> open_pair(const TermSize& size) {
    UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master) return std::unexpected(Error::last_os("posix_openpt"));
    if (grantpt(master.get()) != 0) return std::unexpected(Error::last_os("grantpt"));
    if (unlockpt(master.get()) != 0) return std::unexpected(Error::last_os("unlockpt"));
    char name[128];
    if (int rc = ptsname_r(master.get(), name, sizeof name); rc != 0)
        return std::unexpected(Error::os(rc).context("ptsname"));
    UniqueFd slave(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) return std::unexpected(Error::last_os("open pty slave"));
    winsize w = to_winsize(size);
    if (ioctl(master.get(), TIOCSWINSZ, &w) != 0) return std::unexpected(Error::last_os("TIOCSWINSZ failed"));
    return PtyPair{std::move(master), std::move(slave)};
}

Result<int> spawn(const Command& command, int slave) {
    if (command.argv.empty()) return base::fail(base::ErrorKind::InvalidInput, "empty argument vector");
    // Everything the child needs is built before fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<std::string> env_strings;
    env_strings.reserve(command.env.size());
    for (const auto& [k, v] : command.env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings = command.argv;
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    // Candidate paths of the program (PATH of the child's environment for a
    // bare name).
    std::vector<std::string> candidates;
    if (command.program.find('/') != std::string::npos) {
        candidates.push_back(command.program);
    } else {
        auto it = command.env.find("PATH");
        std::string path = it != command.env.end() ? it->second : "/usr/local/bin:/usr/bin:/bin";
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find(':', start);
            if (end == std::string::npos) end = path.size();
            std::string dir = path.substr(start, end - start);
            if (!dir.empty()) candidates.push_back(dir + "/" + command.program);
            start = end + 1;
        }
    }
    std::optional<std::string> cwd = command.cwd;

    auto errpipe = make_pipe();
    if (!errpipe) return std::unexpected(errpipe.error());

    pid_t pid = fork();
    if (pid < 0) return std::unexpected(Error::last_os("fork"));
    if (pid == 0) {
        // Child.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Default dispositions for every signal, the ones the C library
        // reserves for itself included (an ignored signal stays ignored
        // across exec). SIG_DFL with no flags and no mask is all zeros in
        // the kernel's record.
        {
            unsigned long zero_action[8] = {};
            for (int sig = 1; sig < NSIG; ++sig) syscall(SYS_rt_sigaction, sig, zero_action, nullptr, 8);
        }
        // The shell gets the open-file limit the server was started with.
        restore_open_file_limit();
        int err = 0;
        if (setsid() < 0) err = errno;
        if (!err && ioctl(slave, TIOCSCTTY, 0) != 0) err = errno;
        if (!err) {
            if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0) err = errno;
        }
        int report = errpipe->write.get();
        if (!err && report != 3) {
            // Keep the error pipe at 3 so that closing everything above it
            // leaves only the pipe; it closes on exec.
            if (dup3(report, 3, O_CLOEXEC) < 0) err = errno;
            report = 3;
        }
        if (!err) {
            // Close everything from 4 up (the pipe at 3 closes on exec).
#ifdef SYS_close_range
            if (syscall(SYS_close_range, 4U, ~0U, 0U) != 0)
#endif
            {
                for (int fd = 4; fd < 65536; ++fd) close(fd);
            }
        }
        if (!err && cwd && chdir(cwd->c_str()) != 0) err = errno;
        if (!err) {
            err = ENOENT;
            for (const auto& c : candidates) {
                execve(c.c_str(), argv.data(), envp.data());
                if (errno != ENOENT && errno != ENOTDIR) err = errno;
            }
        }
        (void)!write(report, &err, sizeof err);
        _exit(127);
    }
    errpipe->write.reset();
    int child_err = 0;
    ssize_t n;
    do {
        n = read(errpipe->read.get(), &child_err, sizeof child_err);
    } while (n < 0 && errno == EINTR);
    if (n == sizeof child_err) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(Error::os(child_err).context("could not start " + command.program));
    }
    return int(pid);
}

Result<void> set_size(int master, const TermSize& size) {
    winsize w = to_winsize(size);
    if (ioctl(master, TIOCSWINSZ, &w) != 0) return std::unexpected(Error::last_os("TIOCSWINSZ failed"));
    return {};
}

Result<TermSize> get_size(int master) {
    winsize w{};
    if (ioctl(master, TIOCGWINSZ, &w) != 0) return std::unexpected(Error::last_os("TIOCGWINSZ failed"));
    return TermSize{w.ws_row, w.ws_col, w.ws_xpixel, w.ws_ypixel};
}

std::optional<int> foreground_group(int master) {
    pid_t g = tcgetpgrp(master);
    if (g <= 0) return std::nullopt;
    return int(g);
}

std::optional<bool> reads_hidden_line(int master) {
    termios t{};
    if (::tcgetattr(master, &t) != 0) return std::nullopt;
    return (t.c_lflag & ECHO) == 0 && (t.c_lflag & ICANON) != 0;
}

std::optional<std::uint64_t> slave_device(int master) {
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) return std::nullopt;
    struct stat st {};
    if (::stat(name, &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
    return std::uint64_t(st.st_rdev);
}

std::optional<HiddenRead> hidden_read(int master) {
    auto hidden_line = reads_hidden_line(master);
    if (!hidden_line) return std::nullopt;
    HiddenRead out;
    if (!*hidden_line) return out;
    out.echo_off = true;
    out.foreground = foreground_group(master).value_or(0);
    auto tty = slave_device(master);
    if (out.foreground > 0 && tty) {
        const int leader = int(out.foreground);
        out.reading = proc_info::reads_terminal(leader, *tty).value_or(proc_info::sleeping(leader).value_or(false));
    }
    return out;
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

std::map<std::string, std::string> environment() {
    std::map<std::string, std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string_view s(*e);
        auto eq = s.find('=');
        if (eq == std::string_view::npos) continue;
        out.emplace(std::string(s.substr(0, eq)), std::string(s.substr(eq + 1)));
    }
    return out;
}

}  // namespace lorv_core::platform::pty
