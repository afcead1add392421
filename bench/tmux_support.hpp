#pragma once
// What the benchmarks that compare with tmux or with a raw PTY share:
// running a program for its output, a process's resident memory, test
// files of lines, the raw PTY drain, and a tmux server on a private socket
// with no user configuration.

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lorv_bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Set once a server may be running, so that a failed run leaves none behind.
inline std::function<void()> cleanup;

[[noreturn]] inline void die(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    if (auto c = std::exchange(cleanup, nullptr)) c();
    std::exit(1);
}

// Runs a program to its end and returns its standard output.
inline std::string run(const std::vector<std::string>& argv, bool quiet = false) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) die("pipe");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        if (quiet) ::dup2(null, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, std::size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

inline long rss_kib(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

inline std::string quote(const std::string& s) { return "'" + s + "'"; }

// Lines of `cols` visible columns (each line ends in "\n"), `size` bytes in all.
inline fs::path make_lines(const fs::path& path, std::size_t size, const std::function<std::string(std::size_t)>& line) {
    std::ofstream out(path, std::ios::binary);
    std::size_t done = 0;
    for (std::size_t i = 0; done < size; ++i) {
        auto l = line(i);
        out << l;
        done += l.size();
    }
    return path;
}

inline std::string wide_line(std::size_t i) {
    std::string l = std::to_string(i) + " ";
    while (l.size() < 120) l += char('a' + l.size() % 26);
    return l + "\n";
}

// Bytes a terminal hands on for the file: each "\n" becomes "\r\n".
using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The floor of output throughput: forkpty + `cat FILE`, read on the master
// until end of file, no server at all. Seconds.
inline double raw_drain(const fs::path& file) {
    int master = -1;
    struct winsize ws {
        24, 80, 0, 0
    };
    auto t = Clock::now();
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        ::execl("/bin/cat", "cat", file.c_str(), nullptr);
        ::_exit(127);
    }
    std::vector<char> buf(65536);
    while (::read(master, buf.data(), buf.size()) > 0) {
    }
    auto secs = seconds_since(t);
    ::close(master);
    ::waitpid(pid, nullptr, 0);
    return secs;
}

inline std::size_t pty_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::size_t n = 0, nl = 0;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount()) {
        n += std::size_t(in.gcount());
        nl += std::size_t(std::count(buf, buf + in.gcount(), '\n'));
    }
    return n + nl;
}

struct Tmux {
    fs::path socket;
    std::vector<std::string> cmd(std::vector<std::string> args) const {
        std::vector<std::string> argv{"tmux", "-S", socket.string(), "-f", "/dev/null"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    std::string operator()(std::vector<std::string> args) const { return run(cmd(std::move(args)), true); }
    // A new server with one session "base"; the old one may take a moment
    // to let go of its socket.
    void fresh() const {
        kill();
        for (int i = 0; i < 100; ++i) {
            (*this)({"new-session", "-d", "-s", "base", "-x", "80", "-y", "24", "exec cat"});
            if (pid() > 0) return;
            std::this_thread::sleep_for(50ms);
        }
        die("tmux: the server does not start");
    }
    void kill() const {
        (*this)({"kill-server"});
        for (int i = 0; i < 100 && fs::exists(socket); ++i) std::this_thread::sleep_for(20ms);
    }
    long pid() const { return std::strtol((*this)({"display", "-p", "-t", "base", "#{pid}"}).c_str(), nullptr, 10); }

    // Growth of a fresh server's resident set, in MiB, while a pane of
    // `cols` x `rows` keeping `history` lines prints `file`. The pane waits
    // in `read` while the first figure is taken; the second is taken once
    // `cat` has ended.
    double history_growth_mib(const fs::path& file, int cols, int rows, int history) const {
        fresh();
        (*this)({"set", "-g", "history-limit", std::to_string(history)});
        (*this)({"new-session", "-d", "-s", "lines", "-x", std::to_string(cols), "-y", std::to_string(rows),
                 "read x; cat " + quote(file.string()) + "; tmux wait-for -S lines; exec cat"});
        std::this_thread::sleep_for(300ms);
        long before = rss_kib(pid());
        (*this)({"send-keys", "-t", "lines", "Enter"});
        (*this)({"wait-for", "lines"});
        std::this_thread::sleep_for(300ms);
        return double(rss_kib(pid()) - before) / 1024;
    }
};

}  // namespace lorv_bench
