// The session server's memory under large `read_file` requests: a real
// lorv-server (the one built beside this program) on a private
// configuration directory, eight clients each reading a 50 MiB file at the
// same time. Reports the server's resident memory at its peak and once the
// replies are sent, as growth over its resident memory before.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lorv_core/client/cli_control.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/pidfile.hpp"

namespace {

namespace fs = std::filesystem;
namespace control = lorv_core::wire::control;
namespace spawn = lorv_core::server::spawn;

constexpr int kClients = 8;
// 52,428,800 bytes; eight replies together carry 400 MiB of file content.
constexpr std::size_t kFileSize = 50u << 20;
constexpr double kMiB = 1024.0 * 1024.0;

// A "Vm…:" figure of /proc/{pid}/status, in bytes.
double vm_bytes(long pid, const std::string& key) {
    // A line such as "VmRSS:   1234 kB" is cut after the colon; stod skips the blanks and stops at
    // the unit, so 1234 becomes 1,263,616 bytes. The result is 0 when the process or the key is
    // not found.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) * 1024;
    return 0;
}

void write_proc(long pid, const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text has been written out
    // when the function returns.
    std::ofstream("/proc/" + std::to_string(pid) + "/" + name) << text;
}

// Owns the private directory and the running server for one benchmark run. Construction sets the
// environment first, because ensure_running comes after it; pid stays 0 when the start fails or no
// pid can be read, and the caller checks for that.
struct Server {
    fs::path dir;
    long pid = 0;

    Server() {
        char tmpl[] = "/tmp/lorv-bench-memory-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ::setenv("LORV_CONFIG_DIR", (dir / "config").c_str(), 1);
        fs::create_directories(dir / "config");
        if (!std::getenv("LORV_SERVER_EXE")) {
            auto beside = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "lorv-server";
            ::setenv("LORV_SERVER_EXE", beside.c_str(), 1);
        }
        if (spawn::ensure_running()) pid = long(lorv_core::server::pidfile::read().value_or(0));
        std::ofstream(dir / "big") << std::string(kFileSize, 'x');
    }
    ~Server() {
        // Stopped before its directory is removed. This runs on the benchmark's early returns too.
        spawn::stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_ServerMemoryUnderEightReadFiles(benchmark::State& state) {
    ::signal(SIGPIPE, SIG_IGN);
    Server server;
    if (server.pid <= 0) {
        state.SkipWithError("lorv-server did not start");
        return;
    }
    double peak_growth = 0, after_growth = 0;
    for (auto _ : state) {
        std::vector<lorv_core::client::cli_control::ControlClient> clients;
        // All clients are connected before any thread starts: the threads hold references to the
        // vector's elements, which a later push_back could move.
        for (int i = 0; i < kClients; ++i) {
            auto c = lorv_core::client::cli_control::ControlClient::connect(
                control::ControlHello{control::CONTROL_VERSION, std::nullopt, "bench", "bench", false});
            if (!c) {
                state.SkipWithError("no control connection");
                return;
            }
            clients.push_back(std::move(*c));
        }
        // Read once the connections are open, so their cost is part of the starting figure and not
        // of the growth.
        double before = vm_bytes(server.pid, "VmRSS");
        // The peak is measured from here on (5 resets VmHWM).
        write_proc(server.pid, "clear_refs", "5");
        std::vector<std::thread> threads;
        // Threads only count failures here; the benchmark's state is touched by the main thread
        // alone, after the joins.
        std::atomic<int> failed{0};
        for (auto& c : clients)
            threads.emplace_back([&] {
                auto r = c.inner().call_full(control::req::ReadFile{(server.dir / "big").string(), kFileSize});
                // A short reply counts as a failure too, since it would make the server's memory
                // look smaller than a full read does.
                if (!r || r->blob.size() != kFileSize) ++failed;
            });
        for (auto& t : threads) t.join();
        if (failed.load() > 0) {
            state.SkipWithError("a read_file failed");
            return;
        }
        // With 20 MiB before and a high-water mark of 220 MiB this gives 200. The clients are
        // still connected when both figures are read.
        peak_growth = (vm_bytes(server.pid, "VmHWM") - before) / kMiB;
        after_growth = (vm_bytes(server.pid, "VmRSS") - before) / kMiB;
    }
    state.counters["peak_MiB"] = peak_growth;
    state.counters["after_MiB"] = after_growth;
}
// One iteration, so the starting figure comes from a server that has not yet served an earlier
// round of reads.
BENCHMARK(BM_ServerMemoryUnderEightReadFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
