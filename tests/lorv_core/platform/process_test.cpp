/*
 * Runs small real programs, mostly sh and cat, through process::run and start_detached and checks
 * what comes back. A program that cannot be started is an error result; one that started and then
 * failed, was killed or ran out of time is still a value, with its exit code or signal inside.
 * start_detached hands back no output, so its test looks for a file the child writes. Ignoring
 * SIGPIPE, done in one test, holds for the whole process and is not undone for tests that run
 * later in it.
 */
#include "lorv_core/platform/process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "testing/support.hpp"

namespace process = lorv_core::platform::process;
using namespace std::chrono_literals;

TEST(Process, CapturesBothStreamsAndExitStatus) {
    auto r = process::run({.program = "sh", .args = {"-c", "echo out; echo err >&2; exit 3"}});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->out, "out\n");
    EXPECT_EQ(r->err, "err\n");
    EXPECT_EQ(r->code, 3);
    EXPECT_FALSE(r->success());
    EXPECT_EQ(process::describe_status(*r), "exit status 3");
}

TEST(Process, FeedsStandardInputLargerThanAPipe) {
    // 1 MiB is more than a Linux pipe holds by default (64 KiB). cat writes while it reads, so
    // output must be drained while input is still being fed, or both sides would block.
    std::string input(1 << 20, 'x');
    auto r = process::run({.program = "cat", .stdin_data = input});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->success());
    EXPECT_EQ(r->out.size(), input.size());
}

TEST(Process, WithoutInputTheChildReadsNothing) {
    // cat ends only at end of file. The timeout turns an input left open into a failure instead of
    // a hang.
    auto r = process::run({.program = "cat", .timeout = 5s});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->timed_out);
    EXPECT_EQ(r->out, "");
}

TEST(Process, TimeoutKillsTheWholeGroup) {
    lorv_testing::TempDir dir;
    // The grandchild would keep the output pipe open if only the child died.
    auto r = process::run({.program = "sh", .args = {"-c", "sleep 30 & sleep 30"}, .timeout = 200ms});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timed_out);
    // A process ended by a signal has no exit status, so the code stays empty and the signal is
    // set instead.
    EXPECT_FALSE(r->code);
    EXPECT_EQ(r->signal, SIGKILL);
}

TEST(Process, EnvironmentAndWorkingDirectory) {
    lorv_testing::TempDir dir;
    auto r = process::run({.program = "sh",
                           .args = {"-c", "pwd; echo \"$LORV_A-${HOME:-unset}\""},
                           .cwd = dir.path().string(),
                           .env = {{"LORV_A", "set"}, {"HOME", std::nullopt}}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, std::filesystem::canonical(dir.path()).string() + "\nset-unset\n");
}

TEST(Process, SignalsAndDescriptorsStartClean) {
    // The child sees no inherited descriptors beyond 0-2 and default signals,
    // even when this process ignores SIGPIPE as servers do.
    process::ignore_sigpipe();
    // Were this descriptor passed on, ls would list five entries and not four.
    int leaked = ::dup(1);  // not close-on-exec
    auto r = process::run({.program = "sh", .args = {"-c", "ls /proc/self/fd | wc -l; grep SigIgn /proc/self/status"}});
    ::close(leaked);
    ASSERT_TRUE(r);
    // 0, 1, 2 and the descriptor ls opens for the directory.
    EXPECT_EQ(r->out.substr(0, 2), "4\n");
    // The mask starts 8 characters on, after "SigIgn:" and the tab. It is hexadecimal with signal
    // n at bit n-1, so an ignored SIGPIPE (13) would show as 0x1000.
    auto at = r->out.find("SigIgn:\t");
    ASSERT_NE(at, std::string::npos);
    auto ignored = std::stoull(r->out.substr(at + 8), nullptr, 16);
    // The C library keeps its own real-time signals (32 and up) to itself.
    EXPECT_EQ(ignored & 0x7fffffffull, 0u) << r->out;
}

TEST(Process, OutputIsCapped) {
    // The output exceeds both the cap and a default pipe, so what is past the cap must still be
    // read: otherwise head would block, or die of SIGPIPE, and success() would be false.
    auto r = process::run({.program = "sh", .args = {"-c", "head -c 100000 /dev/zero"}, .max_output = 1000});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out.size(), 1000u);
    EXPECT_TRUE(r->stdout_truncated);
    EXPECT_TRUE(r->success());
}

TEST(Process, MissingProgramIsNotFound) {
    auto r = process::run({.program = "lorv-no-such-program-xyz"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), lorv_core::base::ErrorKind::NotFound);
    EXPECT_EQ(r.error().contexts().front(), "spawn lorv-no-such-program-xyz");
}

TEST(StartDetached, RunsOnItsOwnAndReportsWhatCannotStart) {
    lorv_testing::TempDir dir;
    const auto marker = dir / "ran";
    ASSERT_TRUE(lorv_core::platform::process::start_detached("sh", {"-c", "echo ok > '" + marker.string() + "'"}));
    // The call may return before the shell has written the file, so the test polls for it, for at
    // most 30 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
    auto missing = lorv_core::platform::process::start_detached("lorv-no-such-program", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), lorv_core::base::ErrorKind::NotFound);
    // The file exists but has no execute bit, which must be told apart from a missing program.
    lorv_testing::write_file(dir / "plain", "not a program");
    auto denied = lorv_core::platform::process::start_detached((dir / "plain").string(), {});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().kind(), lorv_core::base::ErrorKind::PermissionDenied);
}
