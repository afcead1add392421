// `cat` of a large file (LORV_BENCH_CAT_MIB, default 256 MiB) in a pane of
// the real lorv-server with one client reading the pane's output, against
// the same file drained straight from a pseudo-terminal in the same run.
// Reported: raw_s, server_s and ratio (server / raw).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lorv_core/client/pane.hpp"
#include "lorv_core/daemon/spawn_server.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace protocol = lorv_core::daemon::protocol;

namespace {

// Unset or empty means 256, and 256 << 20 is 268,435,456 bytes. A zero, or text strtoull can't
// read as a number, becomes 1 MiB, so the size is never 0 through such input.
std::size_t file_size_bytes() {
    const char* mib = std::getenv("LORV_BENCH_CAT_MIB");
    std::size_t n = mib && *mib ? std::strtoull(mib, nullptr, 10) : 256;
    return (n ? n : 1) << 20;
}

// Content without line ends, so the terminal passes it through unchanged.
fs::path make_file(const fs::path& dir, std::size_t size) {
    auto path = dir / "cat.bin";
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, 'x');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = "0123456789abcdefghijklmnopqrstuv"[i % 32];
    // The min cuts the last write to what is left; with sizes in whole MiB every write is a full
    // block.
    for (std::size_t done = 0; done < size; done += block.size()) out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
    return path;
}

// Baseline for the ratio: cat's output read straight from the master side, with no server between.
// The clock starts before the fork, so starting cat is counted here just as the spawn is in
// server_drain.
double raw_drain(const fs::path& file, std::size_t size) {
    int master = -1;
    struct winsize ws{24, 80, 0, 0};
    auto start = Clock::now();
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        ::execl("/bin/cat", "cat", file.c_str(), nullptr);
        ::_exit(127);
    }
    std::vector<char> buf(65536);
    std::size_t got = 0;
    while (got < size) {
        auto n = ::read(master, buf.data(), buf.size());
        // On Linux the master reports an error rather than end of file once the child has gone, so
        // both results end the loop.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Taken before the close and waitpid, so reaping the child is not timed.
    auto secs = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(master);
    ::waitpid(pid, nullptr, 0);
    return secs;
}

double server_drain(const fs::path& file, std::size_t size) {
    lorv_core::client::pane::PaneClient client;
    auto start = Clock::now();
    auto session = client.spawn({.size = {80, 24, 0, 0},
                                 .shell = protocol::ShellSpec{"/bin/cat", {file.string()}, false}});
    if (!session) return -1;
    std::size_t got = 0;
    // Only Output messages add to the count; others are received and passed over. A closed stream
    // ends the loop early.
    while (got < size) {
        auto msg = session->output().recv();
        if (!msg) break;
        if (auto* o = msg->get<protocol::DaemonMsg::Output>()) got += o->bytes.size();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ServerCat(benchmark::State& state) {
    // mkdtemp replaces the Xs in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/lorv-bench-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    ::setenv("LORV_CONFIG_DIR", dir.c_str(), 1);
    if (!std::getenv("LORV_SERVER_EXE")) {
        // Two levels up from the program, then bin: /b/bench/prog gives /b/bin/lorv-server. A
        // value already in the environment wins.
        auto beside = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "lorv-server";
        ::setenv("LORV_SERVER_EXE", beside.c_str(), 1);
    }
    if (auto r = lorv_core::daemon::spawn::ensure_running(); !r) {
        state.SkipWithError(r.error().to_string().c_str());
        return;
    }
    auto size = file_size_bytes();
    auto file = make_file(dir, size);
    double raw = 0, served = 0;
    for (auto _ : state) {
        // Both drains run in each iteration, but only the server's time is handed to the
        // benchmark. The counters keep the last iteration's pair: 2 s raw and 3 s served give a
        // ratio of 1.5.
        raw = raw_drain(file, size);
        served = server_drain(file, size);
        state.SetIterationTime(served);
    }
    state.counters["raw_s"] = raw;
    state.counters["server_s"] = served;
    state.counters["ratio"] = raw > 0 ? served / raw : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
    lorv_core::daemon::spawn::stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

// Manual time makes the reported figure the value given to SetIterationTime, leaving the raw drain
// out of it.
BENCHMARK(BM_ServerCat)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
