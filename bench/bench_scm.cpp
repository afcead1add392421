// The interface's source-control data and diff against git run directly:
// a status refresh (probe and path index) of a repository with 10,000
// modified files against `git status --porcelain=v2 -z` alone, the
// overlay's probe and row build of a 20,000-line diff against `git diff`
// of the same tree, and how many probes 1,000 change events in one watched
// repository cause (the debounce folds them; counted, on a simulated clock).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lorv_app/diff/probe.hpp"
#include "lorv_app/diff/rows.hpp"
#include "lorv_app/scm/scm_data.hpp"
#include "lorv_core/git/status.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/platform/process.hpp"

namespace fs = std::filesystem;
namespace gs = lorv_core::git::status;
namespace gd = lorv_core::git::diff;

namespace {

const lorv_core::host::Host& local_host() { return *lorv_core::host::local::LocalHost::shared(); }

void run_or_die(const std::string& dir, std::vector<std::string> args) {
    lorv_core::platform::process::Command cmd;
    cmd.program = "git";
    cmd.args = std::move(args);
    cmd.cwd = dir;
    auto out = lorv_core::platform::process::run(cmd);
    if (!out || !out->success()) {
        std::fprintf(stderr, "git failed in %s\n", dir.c_str());
        std::exit(1);
    }
}

fs::path base() { return fs::temp_directory_path() / ("lorv-bench-scm-" + std::to_string(::getpid())); }

// `files` files committed, then every one of them edited (`lines` lines each).
std::string make_repo(const std::string& name, int files, int lines) {
    const fs::path dir = base() / name;
    fs::create_directories(dir);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    run_or_die(dir, {"init", "-q", "-b", "main"});
    const auto write_all = [&](const char* word) {
        for (int f = 0; f < files; ++f) {
            fs::create_directories(dir / ("d" + std::to_string(f % 100)));
            std::ofstream out(dir / ("d" + std::to_string(f % 100)) / ("f" + std::to_string(f) + ".txt"));
            for (int l = 0; l < lines; ++l) out << word << ' ' << f << ' ' << l << '\n';
        }
    };
    write_all("old");
    run_or_die(dir, {"add", "-A"});
    run_or_die(dir, {"-c", "user.name=B", "-c", "user.email=b@x", "commit", "-q", "-m", "first"});
    write_all("new");
    static bool cleanup = [] { return std::atexit([] { fs::remove_all(base()); }) == 0; }();
    (void)cleanup;
    return dir.string();
}

const std::string& status_repo() {
    static const std::string dir = make_repo("status", 10000, 1);
    return dir;
}
// 200 files of 50 lines, each line changed: 20,000 removed and 20,000 added.
const std::string& diff_repo() {
    static const std::string dir = make_repo("diff", 200, 50);
    return dir;
}

void BM_ScmRefresh10kModified(benchmark::State& state) {
    // The repository is made before the clock runs: its 20 000 file writes
    // and commit are no part of a refresh.
    (void)status_repo();
    for (auto _ : state) {
        auto st = gs::probe_status(local_host(), status_repo());
        if (!st) state.SkipWithError("status failed");
        auto index = gs::StatusIndex::build(*st);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_ScmRefresh10kModified)->Unit(benchmark::kMillisecond);

void BM_GitStatus10kModified(benchmark::State& state) {
    (void)status_repo();
    for (auto _ : state)
        benchmark::DoNotOptimize(local_host().git(status_repo(), {"status", "--porcelain=v2", "-z"}));
}
BENCHMARK(BM_GitStatus10kModified)->Unit(benchmark::kMillisecond);

void BM_DiffProbeAndRows20kLines(benchmark::State& state) {
    (void)diff_repo();
    for (auto _ : state) {
        auto out = lorv_app::diff::run_diff_probe(local_host(), diff_repo(), gd::DiffSource{gd::DiffSource::Worktree{}});
        if (!out.snapshot) state.SkipWithError("diff failed");
        std::map<std::string, bool> expanded;
        auto rows = lorv_app::diff::assemble_rows({out.snapshot.get(), std::nullopt, nullptr, &expanded, false});
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_DiffProbeAndRows20kLines)->Unit(benchmark::kMillisecond);

void BM_GitDiff20kLines(benchmark::State& state) {
    (void)diff_repo();
    for (auto _ : state) benchmark::DoNotOptimize(local_host().git(diff_repo(), {"diff", "--no-color", "-U3"}));
}
BENCHMARK(BM_GitDiff20kLines)->Unit(benchmark::kMillisecond);

// 1,000 events spread evenly over `span` of simulated time in one
// subscribed repository: the refreshes the debounce fires, per second.
void BM_TouchesFoldIntoProbes(benchmark::State& state) {
    using namespace std::chrono;
    const auto span = milliseconds(state.range(0));
    double probes_per_second = 0;
    for (auto _ : state) {
        lorv_app::scm::ScmData d;
        const auto k = lorv_app::scm::repo_key(lorv_app::scm::HostId{0}, "/r");
        std::array<std::optional<lorv_app::scm::RepoKey>, lorv_app::scm::kWatcherCount> want{};
        want[0] = k;
        d.sync_watchers(1, want);
        lorv_app::scm::Instant now{};
        std::optional<std::pair<std::uint64_t, lorv_app::scm::Instant>> task;
        int fired = 0;
        const auto step = span / 1000;
        const auto run_due = [&] {
            while (task && task->second <= now) {
                auto s = d.debounce(k, task->first, 0, now);
                if (auto* w = std::get_if<lorv_app::scm::DebounceWait>(&s)) {
                    task->second = now + w->wait;
                } else {
                    fired += std::holds_alternative<lorv_app::scm::DebounceFire>(s);
                    task.reset();
                }
            }
        };
        for (int i = 0; i < 1000; ++i) {
            if (d.invalidate(k, now)) task = {{d.watch_mut(k).debounce_seq, now}};
            now += step;
            run_due();
        }
        now += seconds(2);
        run_due();
        probes_per_second = fired / duration<double>(span + milliseconds(250)).count();
    }
    state.counters["probes_per_s"] = probes_per_second;
}
BENCHMARK(BM_TouchesFoldIntoProbes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
