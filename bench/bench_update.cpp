// Downloading a 120 MiB release asset from a local HTTPS feed with the
// update's fetcher writing it to a file, against curl -o /dev/null of the
// same address, in one run. The feed is tests/testing/https_feed.py on 127.0.0.1 with a
// certificate made for the run; the fetcher's progress callback counts its
// calls, as the download's pump reads them.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "beside.hpp"
#include "lorv_core/install/download.hpp"
#include "lorv_core/platform/process.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kAsset = 120ull << 20;

struct Feed {
    fs::path dir;
    fs::path cert;
    pid_t pid = -1;
    int port = 0;

    Feed() {
        char pattern[] = "/tmp/lorv-bench-feed-XXXXXX";
        dir = ::mkdtemp(pattern);
        cert = dir / "cert.pem";
        std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
                           "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                           (dir / "key.pem").string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        std::ofstream(dir / "routes.json") << R"({"/asset": {"size": )" << kAsset << "}}";
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            std::string script = lorv_bench::beside_executable("https_feed.py").string();
            ::execlp("python3", "python3", script.c_str(), (dir / "routes.json").c_str(), cert.c_str(),
                     (dir / "key.pem").c_str(), dir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* f = ::fdopen(out[0], "r");
        if (f && std::fscanf(f, "%d", &port) != 1) port = 0;
        if (f) std::fclose(f);
        ::setenv("SSL_CERT_FILE", cert.c_str(), 1);
    }
    ~Feed() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port) + "/asset"; }
};

Feed& feed() {
    static Feed f;
    return f;
}

// The update writes the archive to its file as it arrives; here the file is
// /dev/null, as curl's is.
void BM_FetcherDownload(benchmark::State& state) {
    if (!feed().port) return state.SkipWithError("the local feed did not start");
    lorv_core::install::download::HttpsFetcher fetcher(std::nullopt);
    std::uint64_t calls = 0;
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        auto got = fetcher.fetch_into(feed().url(), sink, [&](std::uint64_t, std::optional<std::uint64_t>) {
            ++calls;
            return false;
        });
        if (!got || *got != kAsset) return state.SkipWithError("the download failed");
    }
    ::close(sink);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAsset));
    state.counters["progress_calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FetcherDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlToolDownload(benchmark::State& state) {
    if (!feed().port) return state.SkipWithError("the local feed did not start");
    for (auto _ : state) {
        auto out = lorv_core::platform::process::run(
            {"curl", {"-s", "-o", "/dev/null", "--cacert", feed().cert.string(), feed().url()}});
        if (!out || !out->success()) return state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAsset));
}
BENCHMARK(BM_CurlToolDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
