#pragma once
// Helpers of the tests that run the real lorv-server: starting it, waiting
// for it, and reading what its panes print.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lorv_core/client/pane_client.hpp"
#include "testing/support.hpp"

extern char** environ;

namespace server_testing {

namespace protocol = lorv_core::wire::protocol;

inline std::string text_of(const protocol::Bytes& b) { return std::string(b.begin(), b.end()); }

inline protocol::ShellSpec sh(std::string script) {
    return protocol::ShellSpec{"/bin/sh", {"-c", std::move(script)}, false};
}

// Starts lorv-server on `dir` with its standard error appended to `err`;
// with `soft_files` it starts under that soft limit on open files.
inline pid_t start_server(const std::filesystem::path& dir, const std::filesystem::path& err,
                          std::optional<rlim_t> soft_files = std::nullopt) {
    std::vector<std::string> args{lorv_testing::program("lorv-server").string(), "--daemon", "--config-dir",
                                  dir.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) ::dup2(fd, 2);
        if (soft_files) {
            rlimit lim{};
            ::getrlimit(RLIMIT_NOFILE, &lim);
            lim.rlim_cur = *soft_files;
            ::setrlimit(RLIMIT_NOFILE, &lim);
        }
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    return pid;
}

// Waits (generously) for `pred`; false when it never held.
template <class F>
bool eventually(F pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

// The exit status of a child, or -1 when it did not end in time or was
// killed by a signal.
inline int wait_exit(pid_t pid) {
    int status = 0;
    bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    EXPECT_TRUE(ended);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads output from a pane stream until `needle` has been seen, or until
// the stream ends when `needle` is empty; other messages go to `others`.
inline std::string read_until(lorv_core::client::pane::PaneOutput& out, const std::string& needle,
                              std::vector<protocol::DaemonMsg>* others = nullptr) {
    (void)out.reader().set_read_timeout(std::chrono::milliseconds(30000));
    std::string seen;
    while (needle.empty() || seen.find(needle) == std::string::npos) {
        auto msg = out.recv();
        if (!msg) break;
        if (auto* o = msg->get<protocol::DaemonMsg::Output>())
            seen += text_of(o->bytes);
        else if (auto* snap = msg->get<protocol::DaemonMsg::Snapshot>())
            seen += text_of(snap->bytes);
        else if (others)
            others->push_back(*msg);
    }
    return seen;
}

// The numbers of complete "L{n}" lines, in the order they appear.
inline std::vector<long> line_numbers(const std::string& text) {
    std::vector<long> out;
    for (std::size_t at = text.find('L'); at != std::string::npos; at = text.find('L', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end > at + 1 && end < text.size() && (text[end] == '\r' || text[end] == '\n'))
            out.push_back(std::stol(text.substr(at + 1, end - at - 1)));
    }
    return out;
}

}  // namespace server_testing
