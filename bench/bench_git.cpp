// The git layer against git run directly on a repository of 20,000 files
// and 10,000 commits: what our parsing (and, for the log page, the ref
// listing and lane allocation) adds to a status and a first log page.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "beside.hpp"
#include "lorv_core/git/commit_log.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_core/git/status.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/platform/process.hpp"

namespace git = lorv_core::git;
namespace fs = std::filesystem;

namespace {

// Shared by `load_page` and the direct `git log` runs, so both sides handle the same number of
// commits.
constexpr std::uint32_t kPage = 1000;

// This computer, reached through the local host as the server reaches it.
const lorv_core::host::Host& local_host() { return *lorv_core::host::local::LocalHost::shared(); }

// Builds the repository on the first call and returns the same path afterwards. The benchmarks
// call it ahead of their timed loops, so the slow setup is not part of any figure.
const std::string& repo() {
    static const std::string dir = [] {
        auto base = fs::temp_directory_path() / ("lorv-bench-git-" + std::to_string(::getpid()));
        // A directory left by an earlier process with the same pid would otherwise mix with the
        // new repository.
        fs::remove_all(base);
        fs::create_directories(base);
        std::string script = lorv_bench::beside_executable("make_git_repo.sh").string();
        lorv_core::platform::process::Command cmd;
        cmd.program = "sh";
        cmd.args = {script, (base / "r").string(), "20000", "10000"};
        auto made = lorv_core::platform::process::run(cmd);
        // Two failures end here: the script could not be run, which leaves an error in `made`, or
        // it ran and reported failure, which leaves a status to describe. The run stops, as every
        // benchmark here needs the repository.
        if (!made || !made->success()) {
            std::fprintf(stderr, "cannot make the benchmark repository with %s: %s\n", script.c_str(),
                         made ? lorv_core::platform::process::describe_status(*made).c_str()
                              : made.error().to_string().c_str());
            std::exit(1);
        }
        // The path is built again because `atexit` takes a plain function, so the lambda cannot
        // capture `base`. The pid is unchanged at exit, so it names the same directory.
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("lorv-bench-git-" + std::to_string(::getpid()))); });
        return (base / "r").string();
    }();
    return dir;
}

// Times the whole probe, from running git to the parsed status; the two benchmarks below time the
// bare command and the parser separately.
void BM_StatusProbe(benchmark::State& state) {
    const auto& host = local_host();
    const auto& dir = repo();
    for (auto _ : state) {
        auto st = git::status::probe_status(host, dir);
        if (!st) state.SkipWithError("status failed");
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_StatusProbe)->Unit(benchmark::kMillisecond);

void BM_StatusGitDirect(benchmark::State& state) {
    const auto& host = local_host();
    const auto& dir = repo();
    for (auto _ : state)
        benchmark::DoNotOptimize(host.git(dir, {"-c", "core.quotePath=false", "status", "--porcelain=v2", "--branch",
                                                "--show-stash", "--untracked-files=all", "-z"}));
}
BENCHMARK(BM_StatusGitDirect)->Unit(benchmark::kMillisecond);

// Git runs once before the loop and each iteration parses the same captured bytes, so neither
// process start nor disk access is in the figure.
void BM_StatusParseOnly(benchmark::State& state) {
    const auto& host = local_host();
    auto out = host.git(repo(), {"-c", "core.quotePath=false", "status", "--porcelain=v2", "--branch", "--show-stash",
                                 "--untracked-files=all", "-z"});
    for (auto _ : state) benchmark::DoNotOptimize(git::status::parse_porcelain_v2(out->stdout_bytes));
}
BENCHMARK(BM_StatusParseOnly)->Unit(benchmark::kMicrosecond);

void BM_LogFirstPage(benchmark::State& state) {
    const auto& host = local_host();
    const auto& dir = repo();
    git::log::GraphScope scope{git::log::GraphScope::Kind::Current, {}};
    for (auto _ : state) {
        auto page = git::log::load_page(host, dir, scope, kPage);
        // A page shorter than `kPage` counts as a failure too, since reading fewer commits would
        // give a time that cannot be compared with the direct run.
        if (!page || page->commits.size() != kPage) state.SkipWithError("log page failed");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_LogFirstPage)->Unit(benchmark::kMillisecond);

// The raw counterpart of the first page: git's output for the same number of commits from `HEAD`,
// captured but not parsed.
void BM_LogGitDirect(benchmark::State& state) {
    const auto& host = local_host();
    const auto& dir = repo();
    for (auto _ : state)
        benchmark::DoNotOptimize(host.git(dir, {"-c", "log.showSignature=false", "log", "--topo-order", "--decorate=full",
                                                "--no-color", std::string(git::log::kLogFormat), "-n",
                                                std::to_string(kPage), "HEAD"}));
}
BENCHMARK(BM_LogGitDirect)->Unit(benchmark::kMillisecond);

// Repeats the in-process part of a log page on output captured once: parsing the text, then
// assigning graph lanes to the commits.
void BM_LogParseAndLanes(benchmark::State& state) {
    const auto& host = local_host();
    auto out = host.git(repo(), {"-c", "log.showSignature=false", "log", "--topo-order", "--decorate=full", "--no-color",
                                 std::string(git::log::kLogFormat), "-n", std::to_string(kPage), "HEAD"});
    for (auto _ : state) {
        auto parsed = git::log::parse_log(out->stdout_bytes);
        std::vector<git::log::LaneInput> in;
        // Each input points at the parent list inside `parsed.commits`, so `parsed` must stay
        // alive and unmodified until `push` has returned.
        for (const auto& c : parsed.commits) in.push_back({c.hash, &c.parents});
        // A new allocator for each pass, so that lanes left open by the previous pass do not
        // affect this one.
        git::log::LaneAlloc alloc;
        std::vector<git::log::GraphRow> rows;
        alloc.push(in, rows);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_LogParseAndLanes)->Unit(benchmark::kMicrosecond);

}  // namespace
