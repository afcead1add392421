// The process entry: what reaches standard output under -q and --json, and
// how a failing standard output ends the client.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli_testing.hpp"
#include "lorv_core/platform/fd.hpp"

extern char** environ;

namespace {

using lorv_cli_testing::lorv;
using lorv_testing::TempDir;

struct Ended {
    int code = -1;  // exit status, or -1 when a signal ended it
    int signal = 0;
    std::string err;
};

// Runs `lorv --help` with standard output on `out_fd`; with `block_sigpipe`
// the child starts with SIGPIPE blocked, so a closed reader shows up as
// EPIPE from the write instead of the signal.
Ended help_into(int out_fd, bool block_sigpipe) {
    auto err_pipe = lorv_core::platform::make_pipe();
    EXPECT_TRUE(err_pipe);
    if (!err_pipe) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe->write.get(), STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t mask;
    sigemptyset(&mask);
    if (block_sigpipe) sigaddset(&mask, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    std::string exe = lorv_testing::program("lorv").string();
    std::string help = "--help";
    char* argv[] = {exe.data(), help.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    EXPECT_EQ(rc, 0);
    if (rc != 0) return {};
    err_pipe->write.reset();
    Ended e;
    auto err = lorv_core::platform::read_all(err_pipe->read.get());
    if (err) e.err = *err;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    return e;
}

TEST(LorvEntry, FailingStandardOutput) {
    // A full device is an error of its own, reported once.
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    auto on_full = help_into(full, false);
    ::close(full);
    EXPECT_EQ(on_full.code, 1);
    EXPECT_EQ(on_full.err, "lorv: writing to stdout: No space left on device (os error 28)\n");

    // A reader that has gone: the signal ends the client, or, where the
    // write reports the broken pipe instead, a silent status 0.
    for (bool blocked : {false, true}) {
        auto pipe = lorv_core::platform::make_pipe();
        ASSERT_TRUE(pipe);
        pipe->read.reset();
        auto gone = help_into(pipe->write.get(), blocked);
        EXPECT_EQ(gone.err, "") << blocked;
        if (blocked) {
            EXPECT_EQ(gone.code, 0);
        } else {
            EXPECT_EQ(gone.signal, SIGPIPE);
        }
    }
}

TEST(LorvEntry, QuietAndJsonAfterTheVerb) {
    TempDir dir;
    lorv_cli_testing::Server server(dir.path());
    ASSERT_EQ(server.started.code, 0) << server.started.err;
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"ls", "-q"}, 0, "", ""},
        {{"ls", "--quiet", "--json"}, 0, "", ""},
        {{"ls", "--json"}, 0, "{\"workspaces\":[]}\n", ""},
        {{"machine", "ls", "--json"}, 0, "{\"machines\":[]}\n", ""},
        {{"ls"}, 0, "no workspaces — `lorv new <path>` starts one\n", ""},
        // A failure is printed whatever -q says.
        {{"ws", "rm", "nope", "-q"}, 1, "", "lorv: no workspace named 'nope' — `lorv ls` lists them\n"},
        {{"-q", "-m", "box", "status"},
         1,
         "",
         "lorv: no machine 'box' — save an SSH host in Settings or name it in ~/.ssh/config (`lorv machine ls` shows "
         "the machines)\n"},
    };
    for (const auto& c : cases) {
        auto r = lorv(dir.path(), c.args);
        EXPECT_EQ(r.code, c.code) << c.args.front() << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args.front();
        EXPECT_EQ(r.err, c.err) << c.args.front();
    }
}

}  // namespace
